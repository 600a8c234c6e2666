#include "views/spatial/CGLEnabledView.h"

#include "platform/ui/Prompt.h"
#include "platform/ui/WaitCursor.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QPainter>
#include <QResizeEvent>
#include <QSurfaceFormat>

#include <GL/gl.h>
#include <GL/glu.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <vector>

namespace orv {
namespace {

// Set while a frame renders; left set after an OpenGL error, which stops every GL view for good.
std::atomic<bool> g_renderingGuard{false};
std::atomic<int64_t> g_liveLists{0};

// One glyph as the bottom-up, most-significant-bit-first rows that glBitmap takes.
std::vector<GLubyte> GlyphBits(const QImage& glyph) {
    const int width = glyph.width();
    const int height = glyph.height();
    const int rowBytes = (width + 7) / 8;
    std::vector<GLubyte> bits(static_cast<size_t>(rowBytes) * static_cast<size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        const int row = height - 1 - y;
        for (int x = 0; x < width; ++x) {
            if (qAlpha(glyph.pixel(x, y)) > 127) {
                bits[static_cast<size_t>(row) * static_cast<size_t>(rowBytes) + static_cast<size_t>(x / 8)] |=
                    static_cast<GLubyte>(0x80U >> (x % 8));
            }
        }
    }
    return bits;
}

} // namespace

CGLEnabledView::CGLEnabledView(QWidget* parent) : QWidget(parent), m_hCursor(Qt::SizeAllCursor) {
    setCursor(m_hCursor);
    // The scene paints every pixel: no background erase.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSurfaceFormat CGLEnabledView::ViewFormat() {
    // The fixed-function scene needs a compatibility profile. 32 depth bits are asked; Mesa offers 24,
    // which serve as well. The scene is read back from a framebuffer: the window's buffers are not
    // drawn to, and one suffices.
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setAlphaBufferSize(0);
    format.setDepthBufferSize(32);
    format.setStencilBufferSize(0);
    format.setSwapBehavior(QSurfaceFormat::SingleBuffer);
    return format;
}

bool CGLEnabledView::IsOpenGLAvailable() {
    static const bool available = [] {
        QOpenGLContext probe;
        probe.setFormat(ViewFormat());
        return probe.create() && probe.isValid();
    }();
    return available;
}

void CGLEnabledView::makeCurrent() {
    if (m_pContext != nullptr && m_pContext->makeCurrent(m_pSurface.get()) && m_pFrameBuffer != nullptr) {
        m_pFrameBuffer->bind();
    }
}

void CGLEnabledView::doneCurrent() {
    if (m_pContext != nullptr) {
        m_pContext->doneCurrent();
    }
}

bool CGLEnabledView::EnsureContext() {
    if (m_contextTried) {
        return m_hRC != nullptr;
    }
    m_contextTried = true;
    if (!IsOpenGLAvailable()) {
        ReportContextFailureOnce();
        return false;
    }
    m_pSurface = std::make_unique<QOffscreenSurface>();
    m_pSurface->setFormat(ViewFormat());
    m_pSurface->create();
    m_pContext = std::make_unique<QOpenGLContext>();
    m_pContext->setFormat(ViewFormat());
    if (!m_pSurface->isValid() || !m_pContext->create()) {
        m_pContext.reset();
        ReportContextFailureOnce();
        return false;
    }
    if (!m_pContext->makeCurrent(m_pSurface.get())) {
        ReportContextFailureOnce();
        return false;
    }
    m_hRC = m_pContext.get();
    InitializeContext();
    m_pContext->doneCurrent();
    return true;
}

namespace {

// Makes the view's context current for a scope unless it already is (inside the paint cycle and
// the scene's set-up it is), and gives it up again only if the scope made it.
class CurrentContextScope {
public:
    CurrentContextScope(const std::function<void()>& make, std::function<void()> done,
                        QOpenGLContext* context)
        : m_done(std::move(done)) {
        if (context != nullptr && QOpenGLContext::currentContext() != context) {
            make();
            m_made = true;
        }
    }
    ~CurrentContextScope() {
        if (m_made) {
            m_done();
        }
    }
    CurrentContextScope(const CurrentContextScope&) = delete;
    CurrentContextScope& operator=(const CurrentContextScope&) = delete;

private:
    std::function<void()> m_done;
    bool m_made = false;
};

} // namespace

CGLEnabledView::~CGLEnabledView() {
    ReleaseContextResources();
    m_pContext.reset();
    m_pSurface.reset();
}

bool CGLEnabledView::IsRenderingGuardSet() {
    return g_renderingGuard.load();
}

int64_t CGLEnabledView::GetLiveListCount() {
    return g_liveLists.load();
}

void CGLEnabledView::ResetRenderingGuardForTest() {
    g_renderingGuard.store(false);
}

void CGLEnabledView::InitScene() {
    glEnable(GL_DEPTH_TEST);
    glClearColor(0.0F, 0.0F, 0.0F, 1.0F);
    glClearDepth(1.0);
}

void CGLEnabledView::ResizeScene(int width, int height) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(40.0, m_dAspect, 0.1, 10.0);
    glTranslatef(0.0F, 0.0F, -4.0F);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void CGLEnabledView::DrawScene() {}

void CGLEnabledView::GetVideoMode(int& colours, int& depth, int& doubleBuffer) const {
    colours = 2;
    depth = 0;
    doubleBuffer = 1;
}

void CGLEnabledView::InitializeContext() {
    m_bFrameCurrent = 0;
    InitScene();
}

void CGLEnabledView::resizeEvent(QResizeEvent* event) {
    const QSize size = event->size();
    if (size.width() != m_nWidth || size.height() != m_nHeight) {
        m_nWidth = size.width();
        m_nHeight = size.height();
        m_bSizeChanged = 1;
    }
    // A frame of the old size is not shown stretched: the next paint draws.
    m_bFrameCurrent = 0;
    QWidget::resizeEvent(event);
}

void CGLEnabledView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // What the scene shows may have changed while it was hidden.
    m_bFrameCurrent = 0;
    // The context is made once the view is first shown with a size; none by the time the show has
    // been handled means no OpenGL for this view.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (isVisible() && !size().isEmpty()) {
                EnsureContext();
            }
        },
        Qt::QueuedConnection);
}

void CGLEnabledView::paintEvent(QPaintEvent* /*event*/) {
    if (size().isEmpty() || !EnsureContext()) {
        return;
    }
    // A repaint of the window over the view (its owner's, say) shows the frame last drawn: the scene
    // is drawn again only when the view asks for it (RenderFrame), or its size or showing changed.
    if (m_bFrameCurrent == 0 || m_frame.size() != size()) {
        RenderIntoPicture();
    }
    QPainter painter(this);
    painter.drawImage(0, 0, m_frame);
}

void CGLEnabledView::RenderIntoPicture() {
    const QSize frameSize = size();
    if (frameSize.isEmpty() || !m_pContext->makeCurrent(m_pSurface.get())) {
        return;
    }
    if (m_pFrameBuffer == nullptr || m_pFrameBuffer->size() != frameSize) {
        m_pFrameBuffer.reset();
        // No alpha: the picture is opaque, whatever the scene blends.
        m_pFrameBuffer = std::make_unique<QOpenGLFramebufferObject>(
            frameSize, QOpenGLFramebufferObject::Depth, GL_TEXTURE_2D, GL_RGB8);
        if (!m_pFrameBuffer->isValid() || !m_pFrameBuffer->bind()) {
            // A context without framebuffers cannot draw the view either.
            m_pFrameBuffer.reset();
            m_pContext->doneCurrent();
            ReportContextFailureOnce();
            return;
        }
        ResizeContext(frameSize.width(), frameSize.height());
    } else {
        m_pFrameBuffer->bind();
    }
    PaintFrame();
    // Read as the 32-bit words QImage holds, bottom row first, whatever the byte order.
    QImage frame(frameSize, QImage::Format_RGB32);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, frameSize.width(), frameSize.height(), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                 frame.bits());
    m_frame = std::move(frame).mirrored(false, true);
    m_pFrameBuffer->release();
    m_pContext->doneCurrent();
    m_bFrameCurrent = 1;
}

void CGLEnabledView::ResizeContext(int width, int height) {
    if (width <= 0 || height <= 0) {
        return;
    }
    CriticalSectionGuard lock(m_cs);
    m_nViewportWidth = width;
    m_nViewportHeight = height;
    m_dAspect = static_cast<double>(width) / static_cast<double>(height);
    ResizeScene(width, height);
}

void CGLEnabledView::PaintFrame() {
    CriticalSectionGuard lock(m_cs);
    bool idle = false;
    if (!g_renderingGuard.compare_exchange_strong(idle, true)) {
        // Another view renders, or an earlier error stopped every view.
        return;
    }
    // Errors left by the compositor are not the scene's.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawScene();
    const GLenum error = glGetError();
    m_nLastError = static_cast<int>(error);
    if (error != GL_NO_ERROR) {
        ShowGLError(error);
        return; // the guard stays set
    }
    g_renderingGuard.store(false);
}

void CGLEnabledView::ShowGLError(unsigned int error) {
    const auto* name = reinterpret_cast<const char*>(gluErrorString(error));
    char text[256];
    std::snprintf(text, sizeof text, "GLEnabledView:\n\tAn OpenGL error occurred: %s\n",
                  name != nullptr ? name : "unknown error");
    // Shown after the frame, not from inside the paint event.
    std::string message(text);
    QMetaObject::invokeMethod(
        this, [message] { ShowPrompt(message, "", PromptButtons::Ok, PromptIcon::Warning); },
        Qt::QueuedConnection);
}

void CGLEnabledView::ReportContextFailureOnce() {
    if (m_contextFailureShown) {
        return;
    }
    m_contextFailureShown = true;
    const char* text = m_pContext == nullptr ? "ChoosePixelFormat failed"
                                             : "SetPixelFormat failed (no OpenGL compatible video mode)";
    std::string message(text);
    QMetaObject::invokeMethod(
        this, [message] { ShowPrompt(message, "", PromptButtons::Ok, PromptIcon::None); },
        Qt::QueuedConnection);
}

void CGLEnabledView::RenderFrame() {
    if (!isVisible() || size().isEmpty() || !EnsureContext()) {
        // The frame is drawn when the view is shown.
        update();
        return;
    }
    // Drawn now, whatever else the window still has to paint; the paint then shows this frame
    // without drawing it again.
    RenderIntoPicture();
    update();
}

void CGLEnabledView::FinishRendering() {
    if (m_hRC == nullptr) {
        return;
    }
    const CurrentContextScope current([this] { makeCurrent(); }, [this] { doneCurrent(); }, m_hRC);
    glFinish();
}

QImage CGLEnabledView::GrabFrame() {
    if (m_hRC == nullptr) {
        return {};
    }
    // A frame of the scene as it is now.
    RenderIntoPicture();
    return m_frame;
}

void CGLEnabledView::CopyToDC(QPainter& target, int /*left*/, int top, int width, int height) {
    m_bKeepCurrent = 1;
    const WaitCursorGuard wait;
    const QImage frame = GrabFrame();
    if (!frame.isNull()) {
        target.drawImage(QRect(2, top, width, height), frame);
    }
    m_bKeepCurrent = 0;
}

bool CGLEnabledView::BuildBitmapFont(const std::string& face, int height, bool bold, bool italic) {
    if (m_hRC == nullptr) {
        return false;
    }
    const CurrentContextScope current([this] { makeCurrent(); }, [this] { doneCurrent(); }, m_hRC);
    DeleteFontLists();

    QFont font(QString::fromStdString(face));
    font.setPixelSize(height > 0 ? height : 1);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setItalic(italic);
    const QFontMetrics metrics(font);

    const GLuint base = glGenLists(m_nFontListCount);
    if (base == 0) {
        m_nFontListBase = 0;
        return false;
    }
    g_liveLists += m_nFontListCount;

    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const int glyphHeight = metrics.height();
    for (int c = 0; c <= 126; ++c) {
        const int advance = c < 32 ? 0 : metrics.horizontalAdvance(QChar(c));
        std::vector<GLubyte> bits;
        if (advance > 0) {
            QImage glyph(advance, glyphHeight, QImage::Format_ARGB32);
            glyph.fill(Qt::transparent);
            QPainter painter(&glyph);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(0, metrics.ascent(), QString(QChar(c)));
            painter.end();
            bits = GlyphBits(glyph);
        }
        glNewList(base + static_cast<GLuint>(c), GL_COMPILE);
        // A character without a glyph (the control characters) gets an empty list: Mesa refuses an
        // empty bitmap in a list as out of memory.
        if (!bits.empty()) {
            glBitmap(advance, glyphHeight, 0.0F, static_cast<GLfloat>(metrics.descent()),
                     static_cast<GLfloat>(advance), 0.0F, bits.data());
        }
        glEndList();
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);

    if (glGetError() != GL_NO_ERROR) {
        glDeleteLists(base, m_nFontListCount);
        g_liveLists -= m_nFontListCount;
        m_nFontListBase = 0;
        return false;
    }
    m_nFontListBase = base;
    return true;
}

void CGLEnabledView::DeleteFontLists() {
    if (m_nFontListBase != 0) {
        glDeleteLists(m_nFontListBase, m_nFontListCount);
        g_liveLists -= m_nFontListCount;
        m_nFontListBase = 0;
    }
}

uint32_t CGLEnabledView::BeginDisplayList() {
    if (m_hRC == nullptr || m_bRecordingList != 0) {
        return 0;
    }
    uint32_t* slot = nullptr;
    for (uint32_t& list : m_displayLists) {
        if (list == 0) {
            slot = &list;
            break;
        }
    }
    if (slot == nullptr) {
        return 0; // all twenty slots taken: nothing is recorded
    }
    if (QOpenGLContext::currentContext() != m_hRC) {
        makeCurrent();
        m_bMadeCurrent = 1;
    }
    const GLuint list = glGenLists(1);
    if (list == 0) {
        if (m_bMadeCurrent != 0) {
            doneCurrent();
            m_bMadeCurrent = 0;
        }
        return 0;
    }
    ++g_liveLists;
    *slot = list;
    glNewList(list, GL_COMPILE);
    m_bRecordingList = 1;
    return list;
}

void CGLEnabledView::EndDisplayList() {
    if (m_bRecordingList == 0) {
        return;
    }
    glEndList();
    m_bRecordingList = 0;
    if (m_bMadeCurrent != 0) {
        doneCurrent();
        m_bMadeCurrent = 0;
    }
}

void CGLEnabledView::ReleaseContextResources() {
    if (m_hRC == nullptr) {
        return;
    }
    CriticalSectionGuard lock(m_cs);
    makeCurrent();
    if (m_bRecordingList != 0) {
        glEndList();
        m_bRecordingList = 0;
        m_bMadeCurrent = 0;
    }
    for (uint32_t& list : m_displayLists) {
        if (list != 0) {
            glDeleteLists(list, 1);
            --g_liveLists;
            list = 0;
        }
    }
    DeleteFontLists();
    m_pFrameBuffer.reset();
    doneCurrent();
    m_hRC = nullptr;
}

} // namespace orv
