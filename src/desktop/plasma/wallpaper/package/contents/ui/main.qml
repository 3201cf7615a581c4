// The wallpaper as plasmashell shows it: the frames the program draws for this
// screen. Until the first frame comes (or while the program is away and nothing
// came yet) the program's own dark blue.
import QtQuick 2.15
import org.kde.taskmanager 0.1 as TaskManager
import com.orravane.pellorygarden 1.0 as PelloryGarden

Rectangle {
    id: root
    color: "#03040a"

    PelloryGarden.FrameView {
        id: frames
        anchors.fill: parent
        // Windows on this screen, desktop and activity; a fullscreen one hides us.
        tasks: TaskManager.TasksModel {
            filterByScreen: true
            screenGeometry: frames.screenGeometry
            filterByVirtualDesktop: true
            virtualDesktop: desktopInfo.currentDesktop
            filterByActivity: true
            activity: activityInfo.currentActivity
            filterMinimized: true
        }
    }

    TaskManager.VirtualDesktopInfo { id: desktopInfo }
    TaskManager.ActivityInfo { id: activityInfo }
}
