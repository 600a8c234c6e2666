/*
 * Gives the settings page and settings sheet interfaces their defaulted virtual destructors,
 * defined out of line.
 */
#include "project/windowinterfaces/QSettingsSheet.h"

namespace orv {

QSettingsPage::~QSettingsPage() = default;
QSettingsSheet::~QSettingsSheet() = default;

} // namespace orv
