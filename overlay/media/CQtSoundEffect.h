#pragma once

#include "app/CSoundMedia.h"

#include <QSoundEffect>

namespace orv {

// A sound effect through Qt Multimedia's QSoundEffect.
class CQtSoundEffect final : public CSoundEffect {
public:
    explicit CQtSoundEffect(const QUrl& source);

    void Play() override;
    QUrl GetSource() const override;

private:
    QSoundEffect m_effect;
};

} // namespace orv
