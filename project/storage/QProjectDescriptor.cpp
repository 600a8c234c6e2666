/*
 * Holds a project's name: GetName returns a copy and SetName replaces it. Both are virtual, so
 * derived descriptors may override them.
 */
#include "project/storage/QProjectDescriptor.h"

#include <utility>

namespace orv {

QProjectDescriptor::QProjectDescriptor(std::string name) : m_name(std::move(name)) {}

QProjectDescriptor::~QProjectDescriptor() = default;

std::string QProjectDescriptor::GetName() const {
    return m_name;
}

void QProjectDescriptor::SetName(std::string name) {
    m_name = std::move(name);
}

} // namespace orv
