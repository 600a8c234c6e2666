#include "overlay/media/CQtSoundEffect.h"

namespace orv {

CQtSoundEffect::CQtSoundEffect(const QUrl& source) {
    m_effect.setSource(source);
}

void CQtSoundEffect::Play() {
    m_effect.play();
}

QUrl CQtSoundEffect::GetSource() const {
    return m_effect.source();
}

} // namespace orv
