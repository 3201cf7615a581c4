/* What hides each of the program's screens, told to the program whenever a
 * screen's set changes: covered (windows over all of it), fullscreen, locked,
 * blanked (the monitor off) and overview (the app grid over the background). */
const { Gio, GLib, Meta } = imports.gi;
const Main = imports.ui.main;
const OverviewControls = imports.ui.overviewControls;

const SHELL_PATH = '/com/orravane/PelloryGarden/Shell';
const SHELL_INTERFACE = 'com.orravane.PelloryGarden.Shell';
const SETTLE_MS = 100;

/* Whether rectangles (x, y, width, height) together cover area. */
function covers(area, rects) {
    let left = [area];
    for (const r of rects) {
        const next = [];
        for (const a of left) {
            const x0 = Math.max(a.x, r.x), y0 = Math.max(a.y, r.y);
            const x1 = Math.min(a.x + a.width, r.x + r.width);
            const y1 = Math.min(a.y + a.height, r.y + r.height);
            if (x0 >= x1 || y0 >= y1) {
                next.push(a);
                continue;
            }
            if (a.y < y0)
                next.push({ x: a.x, y: a.y, width: a.width, height: y0 - a.y });
            if (y1 < a.y + a.height)
                next.push({ x: a.x, y: y1, width: a.width, height: a.y + a.height - y1 });
            if (a.x < x0)
                next.push({ x: a.x, y: y0, width: x0 - a.x, height: y1 - y0 });
            if (x1 < a.x + a.width)
                next.push({ x: x1, y: y0, width: a.x + a.width - x1, height: y1 - y0 });
        }
        left = next;
        if (left.length === 0)
            return true;
    }
    return left.length === 0;
}

var CoverReports = class CoverReports {
    /* windows: the WallpaperWindows; reports go out only while `running` says the
     * program (ours) runs. */
    constructor(windows, running) {
        this._windows = windows;
        this._running = running;
        this._sent = new Map(); // connector -> reasons as text
        this._pending = 0;
        this._tracked = new Set();
        const later = () => this.queue();
        global.display.connectObject('restacked', later, 'in-fullscreen-changed', later,
            'window-created', (d, w) => this._track(w), this);
        global.workspace_manager.connectObject('active-workspace-changed', later, this);
        this._monitors = global.backend.get_monitor_manager();
        this._monitors.connectObject('monitors-changed', later, this);
        // The monitors' power state is not in the shell's JavaScript API; mutter
        // publishes it on the bus.
        this._powerSave = 0;
        this._cancel = new Gio.Cancellable();
        Gio.DBusProxy.new(Gio.DBus.session, Gio.DBusProxyFlags.DO_NOT_CONNECT_SIGNALS, null,
            'org.gnome.Mutter.DisplayConfig', '/org/gnome/Mutter/DisplayConfig',
            'org.gnome.Mutter.DisplayConfig', this._cancel, (o, result) => {
                try {
                    this._displayConfig = Gio.DBusProxy.new_finish(result);
                } catch (e) {
                    if (!e.matches(Gio.IOErrorEnum, Gio.IOErrorEnum.CANCELLED))
                        console.log(`pellory-garden: no monitor power state: ${e.message}`);
                    return;
                }
                this._displayConfig.connectObject('g-properties-changed', () => this._readPower(), this);
                this._readPower();
            });
        Main.overview.connectObject('showing', later, 'shown', later, 'hidden', later, this);
        Main.sessionMode.connectObject('updated', later, this);
        Main.layoutManager.connectObject('monitors-changed', later, this);
        this._stateAdjustment = Main.overview._overview?.controls?._stateAdjustment ?? null;
        this._stateAdjustment?.connectObject('notify::value', later, this);
        for (const actor of global.get_window_actors())
            this._track(actor.meta_window);
    }

    _readPower() {
        const mode = this._displayConfig.get_cached_property('PowerSaveMode');
        this._powerSave = mode ? mode.unpack() : 0;
        this.queue();
    }

    /* After the program (re)starts: every screen's set again. */
    resend() {
        this._sent.clear();
        this.queue();
    }

    queue() {
        if (this._pending)
            return;
        this._pending = GLib.timeout_add(GLib.PRIORITY_DEFAULT, SETTLE_MS, () => {
            this._pending = 0;
            this._report();
            return GLib.SOURCE_REMOVE;
        });
    }

    _track(window) {
        if (this._tracked.has(window))
            return;
        this._tracked.add(window);
        const later = () => this.queue();
        window.connectObject('position-changed', later, 'size-changed', later,
            'notify::minimized', later, 'unmanaged', () => {
                window.disconnectObject(this);
                this._tracked.delete(window);
                this.queue();
            }, this);
    }

    reasons(monitor) {
        const reasons = [];
        if (Main.sessionMode.isLocked)
            reasons.push('locked');
        // Standby, suspend and off; on is 0 and unsupported -1.
        if (this._powerSave > 0)
            reasons.push('blanked');
        if (Main.overview.visible) {
            // The window picker shows the background behind the windows; only the
            // app grid hides it.
            if (this._stateAdjustment &&
                this._stateAdjustment.value >= OverviewControls.ControlsState.APP_GRID)
                reasons.push('overview');
            return reasons;
        }
        if (global.display.get_monitor_in_fullscreen(monitor))
            reasons.push('fullscreen');
        if (this._covered(monitor))
            reasons.push('covered');
        return reasons;
    }

    _covered(monitor) {
        const workspace = global.workspace_manager.get_active_workspace();
        const rects = [];
        for (const actor of global.get_window_actors()) {
            const w = actor.meta_window;
            if (this._windows.isOurs(w) || w.minimized || !w.showing_on_its_workspace() ||
                !w.located_on_workspace(workspace) || w.get_window_type() === Meta.WindowType.DESKTOP)
                continue;
            rects.push(w.get_frame_rect());
        }
        return covers(Main.layoutManager.getWorkAreaForMonitor(monitor), rects);
    }

    _report() {
        if (!this._running())
            return;
        for (const [connector, monitor] of this._windows.connectors()) {
            if (monitor < 0)
                continue;
            const reasons = this.reasons(monitor);
            const text = reasons.join(',');
            if (this._sent.get(connector) === text)
                continue;
            this._sent.set(connector, text);
            Gio.DBus.session.call('com.orravane.PelloryGarden', SHELL_PATH, SHELL_INTERFACE,
                'SetScreenHidden', new GLib.Variant('(sas)', [connector, reasons]), null,
                Gio.DBusCallFlags.NONE, -1, null, (conn, result) => {
                    try {
                        conn.call_finish(result);
                    } catch (e) {
                        console.log(`pellory-garden: SetScreenHidden ${connector}: ${e.message}`);
                        this._sent.delete(connector);
                    }
                });
        }
    }

    destroy() {
        if (this._pending)
            GLib.source_remove(this._pending);
        this._pending = 0;
        global.display.disconnectObject(this);
        global.workspace_manager.disconnectObject(this);
        this._monitors.disconnectObject(this);
        this._cancel.cancel();
        this._displayConfig?.disconnectObject(this);
        this._displayConfig = null;
        Main.overview.disconnectObject(this);
        Main.sessionMode.disconnectObject(this);
        Main.layoutManager.disconnectObject(this);
        this._stateAdjustment?.disconnectObject(this);
        for (const window of this._tracked)
            window.disconnectObject(this);
        this._tracked.clear();
    }
};
