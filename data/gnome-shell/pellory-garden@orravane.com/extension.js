/* Pellory Garden's wallpaper inside GNOME Shell: the program runs as the shell's
 * own Wayland client, one window per monitor, each shown through clones in the
 * background actors; what hides a screen is told to the program so it pauses. */
const { GLib } = imports.gi;
const Main = imports.ui.main;
const Me = imports.misc.extensionUtils.getCurrentExtension();
const { Program, Handover } = Me.imports.program;
const { WallpaperWindows, BackgroundClones } = Me.imports.backgrounds;
const { CoverReports } = Me.imports.cover;
const { Indicator } = Me.imports.indicator;

class PelloryGardenExtension {
    enable() {
        const path = GLib.getenv('PELLORY_GARDEN_PROGRAM') || GLib.find_program_in_path('pellory-garden');
        this._clones = new BackgroundClones();
        this._windows = new WallpaperWindows(() => {
            this._clones.update(this._windows.actorsByMonitor());
            this._cover.queue();
        });
        this._cover = new CoverReports(this._windows, () => this._program?.running ?? false);
        this._program = null;
        if (!path) {
            console.log('pellory-garden: the program (pellory-garden) is not in PATH; nothing to show');
        } else {
            this._program = new Program(path, {
                onSpawned: client => this._windows.setClient(client),
                onStarted: () => this._cover.resend(),
                onStopped: () => this._windows.setClient(null),
            });
            this._program.launch();
        }
        this._handover = new Handover(() => this._program?.launch());
        Main.sessionMode.connectObject('updated', () => this._showIndicator(), this);
        this._showIndicator();
    }

    // The lock screen shows the background but takes no menu.
    _showIndicator() {
        const wanted = !Main.sessionMode.isLocked && this._program !== null;
        if (wanted && !this._indicator) {
            this._indicator = new Indicator(() => this._program?.launch());
            Main.panel.addToStatusArea('pellory-garden', this._indicator);
        } else if (!wanted && this._indicator) {
            this._indicator.destroy();
            this._indicator = null;
        }
    }

    disable() {
        Main.sessionMode.disconnectObject(this);
        this._indicator?.destroy();
        this._indicator = null;
        this._handover.destroy();
        this._handover = null;
        this._program?.destroy();
        this._program = null;
        this._cover.destroy();
        this._cover = null;
        this._windows.destroy();
        this._windows = null;
        this._clones.destroy();
        this._clones = null;
    }
}

function init() {
    return new PelloryGardenExtension();
}
