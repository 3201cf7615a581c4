/*
 * Connects a Qt Quick item to the drawing program over a socket, maps the buffers it sends and
 * copies announced frames into a texture. Messages are read and state is sent on the GUI thread;
 * updatePaintNode runs in the scene graph's sync step and uses the same buffer fields without a
 * lock, because the GUI thread is blocked then. A frame goes from handle, which notes its index,
 * through update() to the upload, and a queued call then releases the buffer. The item's state is
 * gathered afresh on each watched change and sent only if it differs from the last one sent.
 */
#include "frame_view.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QProcess>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>
#include <QScreen>
#include <QStandardPaths>
#include <QtDebug>

#include "desktop/plasma/frame_protocol.h"

#ifndef PG_PROGRAM_PATH
#define PG_PROGRAM_PATH "pellory-garden"
#endif

namespace pg::plasma {

namespace {

// The node keeps the texture it shows; both go on the scene graph's thread.
class FrameNode : public QSGSimpleTextureNode {
 public:
  FrameNode() {
    // texture_ owns the texture; if the base class owned it as well, it would be deleted twice.
    setOwnsTexture(false);
    setFiltering(QSGTexture::Linear);
    // The program's rows come bottom to top, as GL reads them back.
    setTextureCoordinatesTransform(QSGSimpleTextureNode::MirrorVertically);
  }
  void replace(QSGTexture* texture) {
    // The node points to the new texture before reset deletes the old one, so it never refers to a
    // deleted texture.
    setTexture(texture);
    texture_.reset(texture);
  }
  QSize size;
  GLuint glTexture = 0;  // the texture's, while it is a GL one

 private:
  std::unique_ptr<QSGTexture> texture_;
};

constexpr int kRetryMs = 1000;
constexpr qint64 kRestartGapMs = 60 * 1000;

}  // namespace

FrameView::FrameView(QQuickItem* parent) : QQuickItem(parent) {
  setFlag(ItemHasContents, true);
  retry_.setInterval(kRetryMs);
  connect(&retry_, &QTimer::timeout, this, &FrameView::tryConnect);
  connect(this, &QQuickItem::windowChanged, this, &FrameView::watchWindow);
  connect(this, &QQuickItem::visibleChanged, this, &FrameView::sendState);
}

FrameView::~FrameView() = default;

void FrameView::componentComplete() {
  QQuickItem::componentComplete();
  // Keeps ticking while connected, when tryConnect returns at once. That is how a lost connection
  // is noticed: the next tick finds no socket and tries again.
  retry_.start();
  tryConnect();
}

void FrameView::watchWindow(QQuickWindow* window) {
  if (!window) return;
  auto screenMoved = [this] {
    emit screenGeometryChanged();
    sendState();
  };
  // A resolution change on the same screen does not emit screenChanged, so the geometry of each
  // screen the window moves to is watched as well.
  connect(window, &QWindow::screenChanged, this, [this, window, screenMoved](QScreen* screen) {
    if (screen) connect(screen, &QScreen::geometryChanged, this, screenMoved);
    screenMoved();
  });
  if (window->screen()) connect(window->screen(), &QScreen::geometryChanged, this, screenMoved);
  connect(window, &QWindow::visibleChanged, this, &FrameView::sendState);
  screenMoved();
}

QRect FrameView::screenGeometry() const {
  return window() && window()->screen() ? window()->screen()->geometry() : QRect();
}

void FrameView::setShown(bool shown) {
  if (shown == shown_) return;
  shown_ = shown;
  emit shownChanged();
  sendState();
}

void FrameView::setTasks(QAbstractItemModel* tasks) {
  if (tasks == tasks_) return;
  // Drops every connection from the old model to this item, which would otherwise keep triggering
  // sendState.
  if (tasks_) tasks_->disconnect(this);
  tasks_ = tasks;
  if (tasks_) {
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
      connect(tasks_, signal, this, &FrameView::sendState);
    connect(tasks_, &QAbstractItemModel::dataChanged, this, &FrameView::sendState);
    connect(tasks_, &QAbstractItemModel::modelReset, this, &FrameView::sendState);
  }
  emit tasksChanged();
  sendState();
}

// Looks the role up by name, since role numbers are the model's own choice. Without a model, or
// with one that lacks the role, no window counts as fullscreen and the wallpaper stays shown.
bool FrameView::fullscreenTask() const {
  if (!tasks_) return false;
  const QByteArray wanted = "IsFullScreen";
  int role = -1;
  const auto names = tasks_->roleNames();
  for (auto it = names.begin(); it != names.end(); ++it)
    if (it.value() == wanted) role = it.key();
  if (role < 0) return false;
  for (int row = 0; row < tasks_->rowCount(); ++row)
    if (tasks_->index(row, 0).data(role).toBool()) return true;
  return false;
}

void FrameView::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  // A new pixel ratio changes the scale to report even when the item's logical size stays the
  // same.
  if (change == ItemDevicePixelRatioHasChanged) sendState();
}

void FrameView::geometryChanged(const QRectF& now, const QRectF& before) {
  QQuickItem::geometryChanged(now, before);
  if (now.size() != before.size()) sendState();
}

void FrameView::tryConnect() {
  if (socket_) return;
  std::string why;
  const std::string path = socketPath(qgetenv("XDG_RUNTIME_DIR").constData(), why);
  if (path.empty()) {
    qWarning("Pellory Garden wallpaper: %s", why.c_str());
    // Only componentComplete starts the timer, so without a usable path this item makes no more
    // attempts.
    retry_.stop();
    return;
  }
  Fd fd = connectTo(path, why);
  if (!fd) {
    // The new program needs time to listen, so this attempt ends here and a later tick connects.
    startProgram();
    return;
  }
  if (!peerIsSelf(fd.get(), why)) {
    qWarning("Pellory Garden wallpaper: refusing %s: %s", path.c_str(), why.c_str());
    return;
  }
  socket_ = std::move(fd);
  notifier_ = std::make_unique<QSocketNotifier>(socket_.get(), QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &FrameView::readMessages);
  // A new peer knows nothing of this item. With the old bytes kept, an unchanged state would be
  // held back and the program would never learn the screen or its size.
  lastState_.clear();
  // Lets a later crash start the program again, even if an earlier one had stopped on purpose.
  stopped_ = false;
  emit connectedChanged();
  sendState();
}

// Choosing the wallpaper by hand starts the program; so does the program going
// away without saying it stopped (a crash), at most once a minute.
void FrameView::startProgram() {
  // A crash 20 seconds after a start waits another 40. The timer is read only once startedOnce_ is
  // set, because it has no valid elapsed time before its first start.
  if (stopped_ || (startedOnce_ && sinceStart_.elapsed() < kRestartGapMs)) return;
  QString program = QStringLiteral(PG_PROGRAM_PATH);
  if (!QFileInfo(program).isExecutable())
    program = QStandardPaths::findExecutable(QStringLiteral("pellory-garden"));
  // Counted before the program is known to exist, so a missing one is also looked for and warned
  // about at most once a minute.
  startedOnce_ = true;
  sinceStart_.start();
  if (program.isEmpty()) {
    qWarning("Pellory Garden wallpaper: the program is not installed");
    return;
  }
  if (!QProcess::startDetached(program, {}))
    qWarning("Pellory Garden wallpaper: could not start %s", qPrintable(program));
}

void FrameView::disconnect(const QString& why) {
  if (!socket_) return;
  qInfo("Pellory Garden wallpaper: connection closed (%s); keeping the last frame",
        qPrintable(why));
  // The notifier goes first, as it watches the descriptor that the next line closes. The node and
  // its texture are left alone, which keeps the last frame on screen.
  notifier_.reset();
  socket_.reset();
  pending_ = -1;
  emit connectedChanged();
}

void FrameView::sendState() {
  if (!socket_) return;
  Message m = makeMessage(Kind::kState);
  QQuickWindow* w = window();
  QScreen* screen = w ? w->screen() : nullptr;
  setScreenName(m, screen ? screen->name().toStdString() : std::string());
  const QRect g = screenGeometry();
  m.x = g.x();
  m.y = g.y();
  m.width = std::max(1, int(width()));
  m.height = std::max(1, int(height()));
  const qreal dpr = w ? w->effectiveDevicePixelRatio() : 1.0;
  // In 1/120 steps: a ratio of 1.25 is sent as 150. The limits 30 and 960 stand for scales of 0.25
  // and 8.
  m.scale120 = uint32_t(std::clamp(qRound(dpr * 120), 30, 960));
  m.shown = shown_ && isVisible() && w && w->isVisible() && !fullscreenTask();
  const QByteArray state(reinterpret_cast<const char*>(&m), sizeof m);
  // Many signals lead here and several may fire for one change; equal bytes are not sent twice.
  // lastState_ is set only after a successful send.
  if (state == lastState_) return;
  if (!sendMessage(socket_.get(), m))
    disconnect(QStringLiteral("the program does not answer"));
  else
    lastState_ = state;
}

void FrameView::readMessages() {
  if (!socket_) return;
  std::string why;
  const Received r = readWaiting(
      socket_.get(),
      [this](const Message& m, Fd(&fds)[kBufferCount]) {
        handle(m, fds);
        // handle may have closed the connection, and reading must not go on with a socket that is
        // gone.
        return bool(socket_);
      },
      why);
  if (r == Received::kClosed) disconnect(QStringLiteral("the program went away"));
  if (r == Received::kInvalid) disconnect(QString::fromStdString("bad message: " + why));
}

void FrameView::handle(const Message& m, Fd (&fds)[kBufferCount]) {
  switch (static_cast<Kind>(m.kind)) {
    case Kind::kBuffers: {
      // Mapped into locals first, so that a failure on a later buffer leaves the current set whole
      // instead of half replaced.
      SharedBuffer mapped[kBufferCount];
      for (int i = 0; i < kBufferCount; ++i) {
        std::string why;
        mapped[i] = SharedBuffer::map(std::move(fds[i]), bufferBytes(m), why);
        if (!mapped[i]) {
          disconnect(QString::fromStdString("unusable frame buffer: " + why));
          return;
        }
      }
      for (int i = 0; i < kBufferCount; ++i) buffers_[i] = std::move(mapped[i]);
      width_ = m.pixelWidth;
      height_ = m.pixelHeight;
      stride_ = m.stride;
      generation_ = m.generation;
      // The index referred to the old set; kept, it would upload a new buffer that holds no
      // finished frame yet.
      pending_ = -1;
      newSize_ = true;
      break;
    }
    case Kind::kFrame:
      // A frame announced for an earlier set is ignored, since its index would now pick a buffer
      // of another set.
      if (m.generation != generation_ || !buffers_[m.buffer]) break;
      // A frame not yet shown is skipped for the newer one.
      if (pending_ >= 0 && pending_ != int(m.buffer)) release(generation_, uint32_t(pending_));
      pending_ = int(m.buffer);
      update();
      break;
    case Kind::kStop:
      stopped_ = true;
      break;
    case Kind::kState:
    case Kind::kRelease:
      break;
  }
}

void FrameView::release(uint32_t generation, uint32_t buffer) {
  // Releases are queued from the paint step, so a new set may have arrived or the connection may
  // have closed in between; the release then has no receiver or no meaning.
  if (!socket_ || generation != generation_) return;
  Message m = makeMessage(Kind::kRelease);
  m.generation = generation;
  m.buffer = buffer;
  if (!sendMessage(socket_.get(), m)) disconnect(QStringLiteral("the program does not answer"));
}

// Whatever the scene graph left bound or set for its own uploads must not apply
// to ours: no unpack buffer, rows as the program lays them out.
void FrameView::upload(QOpenGLFunctions& f, GLuint texture, QSize size, const uint8_t* pixels) {
  constexpr GLenum kUnpackBuffer = 0x88EC, kRowLength = 0x0CF2, kSkipRows = 0x0CF3,
                   kSkipPixels = 0x0CF4;
  // OpenGL ES 2 has neither unpack buffers nor a row length in its core, and setting them there
  // would raise GL errors.
  const bool modern = !QOpenGLContext::currentContext()->isOpenGLES() ||
                      QOpenGLContext::currentContext()->format().majorVersion() >= 3;
  // Clears errors left by earlier GL calls, so that the check after the upload reports only its
  // own.
  while (f.glGetError() != GL_NO_ERROR) {
  }
  f.glBindTexture(GL_TEXTURE_2D, texture);
  if (modern) {
    f.glBindBuffer(kUnpackBuffer, 0);
    f.glPixelStorei(kRowLength, GLint(stride_ / 4));
    f.glPixelStorei(kSkipRows, 0);
    f.glPixelStorei(kSkipPixels, 0);
  }
  f.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  f.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE,
                    pixels);
  // Back to the default, or later uploads by the scene graph would step through their rows with
  // our stride.
  if (modern) f.glPixelStorei(kRowLength, 0);
  const GLenum error = f.glGetError();
  if (error != GL_NO_ERROR && !uploadFailed_) {
    uploadFailed_ = true;
    qWarning("Pellory Garden wallpaper: frame upload failed (GL error 0x%x)", error);
  }
}

// Runs on the scene graph's thread while the GUI thread waits: the one copy a
// frame takes here is the upload into plasmashell's own texture.
QSGNode* FrameView::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  auto* node = static_cast<FrameNode*>(old);
  if (pending_ >= 0 && buffers_[pending_]) {
    const SharedBuffer& b = buffers_[pending_];
    const QSize size{int(width_), int(height_)};
    QOpenGLContext* gl = QOpenGLContext::currentContext();
    // New buffers get a node of their own: the scene graph keeps showing the old
    // texture of a node whose texture was swapped (Qt leaves the old node to us).
    if (node && gl && (newSize_ || node->size != size)) {
      delete node;
      node = nullptr;
    }
    if (!node) node = new FrameNode;
    if (gl) {
      QOpenGLFunctions* f = gl->functions();
      if (!node->glTexture) {
        GLuint id = 0;
        f->glGenTextures(1, &id);
        f->glBindTexture(GL_TEXTURE_2D, id);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Only reserves storage, once per node; each frame then overwrites it through
        // glTexSubImage2D.
        f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size.width(), size.height(), 0, GL_RGBA,
                        GL_UNSIGNED_BYTE, nullptr);
        // The wrapper owns the GL texture, so deleting the node frees it too and no
        // glDeleteTextures is needed here.
        node->replace(window()->createTextureFromNativeObject(
            QQuickWindow::NativeObjectTexture, &id, 0, size, QQuickWindow::TextureOwnsGLTexture));
        node->size = size;
        node->glTexture = id;
      }
      upload(*f, node->glTexture, size, b.data());
      // New pixels in the same texture: without this the render loop sees no
      // change and never draws them.
      node->markDirty(QSGNode::DirtyMaterial);
    } else {
      // Qt Quick's software renderer: it draws from an image of its own.
      const QImage frame(b.data(), size.width(), size.height(), int(stride_),
                         QImage::Format_RGBA8888_Premultiplied);
      // The QImage merely points into the shared buffer. The copy is needed because the program
      // may draw there again after the release below.
      node->replace(window()->createTextureFromImage(frame.copy()));
      node->size = size;
      node->glTexture = 0;
    }
    // The pixels have been copied out: the program may draw into the buffer again.
    const uint32_t generation = generation_, buffer = uint32_t(pending_);
    // Queued because this is the scene graph's thread, while the socket and the signals a failed
    // send emits belong to the GUI thread. The generation is captured by value, so release can
    // tell if the set was replaced meanwhile.
    QMetaObject::invokeMethod(
        this, [this, generation, buffer] { release(generation, buffer); }, Qt::QueuedConnection);
    pending_ = -1;
    newSize_ = false;
    if (!hasFrame_) {
      hasFrame_ = true;
      QMetaObject::invokeMethod(this, &FrameView::hasFrameChanged, Qt::QueuedConnection);
    }
  }
  // Before the first frame there is no node and nothing is drawn.
  if (!node) return nullptr;
  // Set on every sync, so after a resize the old frame is stretched to the item until one of the
  // new size arrives.
  node->setRect(boundingRect());
  return node;
}

}  // namespace pg::plasma
