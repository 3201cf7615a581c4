#pragma once
#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QOpenGLFunctions>
#include <QPointer>
#include <QQuickItem>
#include <QRect>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>

#include "desktop/plasma/frame_channel.h"

namespace pg::plasma {

// The wallpaper item inside plasmashell: shows the frames the program draws for
// this item's screen and tells the program which screen that is, its size and
// scale and whether the item is shown. It draws nothing itself and runs no
// scene, so neither process can take the other down: a program gone leaves the
// last frame up and the item tries again every second (and, unless the program
// said it stopped on purpose, starts it, at most once a minute).
class FrameView : public QQuickItem {
  Q_OBJECT
  // Set by the package's QML: false while a fullscreen window covers the screen.
  Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
  // The windows on this screen (Plasma's task model); one fullscreen among them
  // means the wallpaper is not seen.
  Q_PROPERTY(QAbstractItemModel* tasks READ tasks WRITE setTasks NOTIFY tasksChanged)
  Q_PROPERTY(QRect screenGeometry READ screenGeometry NOTIFY screenGeometryChanged)
  Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
  Q_PROPERTY(bool hasFrame READ hasFrame NOTIFY hasFrameChanged)

 public:
  explicit FrameView(QQuickItem* parent = nullptr);
  ~FrameView() override;

  bool shown() const { return shown_; }
  void setShown(bool shown);
  QAbstractItemModel* tasks() const { return tasks_; }
  void setTasks(QAbstractItemModel* tasks);
  QRect screenGeometry() const;
  bool connected() const { return bool(socket_); }
  bool hasFrame() const { return hasFrame_; }

 signals:
  void shownChanged();
  void tasksChanged();
  void screenGeometryChanged();
  void connectedChanged();
  void hasFrameChanged();

 protected:
  void componentComplete() override;
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  void geometryChanged(const QRectF& now, const QRectF& before) override;

 private:
  void tryConnect();
  void startProgram();
  void disconnect(const QString& why);
  void readMessages();
  void handle(const Message& m, Fd (&fds)[kBufferCount]);
  void sendState();
  void release(uint32_t generation, uint32_t buffer);
  void watchWindow(QQuickWindow* window);
  bool fullscreenTask() const;
  void upload(QOpenGLFunctions& f, GLuint texture, QSize size, const uint8_t* pixels);

  bool shown_ = true;
  bool hasFrame_ = false;
  bool stopped_ = false;  // the program said it stopped on purpose
  QPointer<QAbstractItemModel> tasks_;
  std::unique_ptr<QSocketNotifier> notifier_;
  Fd socket_;
  QTimer retry_;
  QElapsedTimer sinceStart_;  // since the program was last started from here
  bool startedOnce_ = false;
  QByteArray lastState_;

  // The frames: what the sync step in updatePaintNode reads while the GUI thread
  // waits for it.
  SharedBuffer buffers_[kBufferCount];
  uint32_t width_ = 0, height_ = 0, stride_ = 0, generation_ = 0;
  int pending_ = -1;  // a buffer handed over and not yet uploaded
  bool newSize_ = false;
  bool uploadFailed_ = false;  // logged once
};

}  // namespace pg::plasma
