/* The program's windows kept out of sight, and a clone of each inside every
 * background actor of its monitor: the desktop's, the overview's workspaces' and
 * the lock screen's. */
const { Clutter, GLib, GObject, Meta } = imports.gi;
const Main = imports.ui.main;
const Background = imports.ui.background;

const TITLE_PREFIX = 'Pellory Garden wallpaper ';

/* The windows of the program's client, by connector, each over the whole of its
 * monitor (the top bar's strip too, so that its clone is drawn 1:1), below the
 * others, out of the window list, invisible itself and never focused. */
var WallpaperWindows = class WallpaperWindows {
    constructor(onChanged) {
        this._onChanged = onChanged;
        this._client = null;
        this._windows = new Map(); // Meta.Window -> connector
        this._later = new Map(); // Meta.Window -> idle source placing it
        this._monitors = global.backend.get_monitor_manager();
        global.display.connectObject(
            'window-created', (display, window) => this._consider(window),
            'notify::focus-window', () => this._refuseFocus(),
            'restacked', () => this._keepBelow(),
            'workareas-changed', () => this._placeAll(), this);
        // After the shell's own handler, which fades a new window in.
        global.window_manager.connectObject('map', (wm, actor) => {
            if (this._windows.has(actor.meta_window))
                this._hide(actor);
        }, this);
        this._monitors.connectObject('monitors-changed', () => this._placeAll(), this);
    }

    setClient(client) {
        this._client = client;
        for (const actor of global.get_window_actors())
            this._consider(actor.meta_window);
    }

    /* monitor index -> Meta.WindowActor, for the windows that have a monitor */
    actorsByMonitor() {
        const actors = new Map();
        for (const [window, connector] of this._windows) {
            const monitor = this._monitorOf(connector);
            const actor = window.get_compositor_private();
            if (monitor >= 0 && actor)
                actors.set(monitor, actor);
        }
        return actors;
    }

    /* connector -> monitor index */
    connectors() {
        const found = new Map();
        for (const connector of this._windows.values())
            found.set(connector, this._monitorOf(connector));
        return found;
    }

    isOurs(window) {
        return this._windows.has(window);
    }

    _monitorOf(connector) {
        return this._monitors.get_monitor_for_connector(connector);
    }

    _consider(window) {
        if (!this._client || this._windows.has(window) || !this._client.owns_window(window))
            return;
        this._client.hide_from_window_list(window);
        window.connectObject(
            'notify::title', () => this._name(window),
            'shown', () => this._place(window),
            'notify::maximized-horizontally', () => this._placeLater(window),
            'notify::maximized-vertically', () => this._placeLater(window),
            'position-changed', () => this._placeLater(window),
            'size-changed', () => this._placeLater(window),
            'unmanaged', () => this._forget(window), this);
        this._name(window);
    }

    _name(window) {
        const title = window.get_title() || '';
        if (!title.startsWith(TITLE_PREFIX))
            return;
        const connector = title.slice(TITLE_PREFIX.length);
        if (!connector)
            return;
        this._windows.set(window, connector);
        this._place(window);
    }

    _place(window) {
        const connector = this._windows.get(window);
        if (connector === undefined)
            return;
        const actor = window.get_compositor_private();
        if (actor)
            this._hide(actor);
        const monitor = this._monitorOf(connector);
        if (monitor < 0) {
            this._onChanged();
            return;
        }
        const area = global.display.get_monitor_geometry(monitor);
        if (!window.is_on_all_workspaces())
            window.stick();
        window.lower();
        // The shell maximizes a window as big as the work area when it first places
        // it, on the monitor it likes (the first), and unmaximizing restores a size
        // of its own: the monitor's rectangle is asked for once that is done with,
        // and again whenever the window is moved or resized. Asked as the user
        // would, as the shell keeps a program's own requests inside the work area.
        if (window.get_maximized()) {
            window.unmaximize(Meta.MaximizeFlags.BOTH);
            this._placeLater(window);
            return;
        }
        const frame = window.get_frame_rect();
        if (frame.x !== area.x || frame.y !== area.y || frame.width !== area.width ||
            frame.height !== area.height)
            window.move_resize_frame(true, area.x, area.y, area.width, area.height);
        this._onChanged();
    }

    _placeLater(window) {
        if (this._later.has(window))
            return;
        this._later.set(window, GLib.idle_add(GLib.PRIORITY_DEFAULT, () => {
            this._later.delete(window);
            this._place(window);
            return GLib.SOURCE_REMOVE;
        }));
    }

    _cancelLater(window) {
        const id = this._later.get(window);
        if (id)
            GLib.source_remove(id);
        this._later.delete(window);
    }

    /* Unseen but still drawn, so that its clones are and the program gets its frame
     * callbacks; the fade-in for new windows would show it. */
    _hide(actor) {
        if (!actor.pelloryGardenHidden) {
            actor.pelloryGardenHidden = true;
            actor.connectObject('notify::opacity', () => {
                if (actor.opacity !== 0 && !actor.get_transition('opacity'))
                    actor.opacity = 0;
            }, 'transitions-completed', () => (actor.opacity = 0), this);
        }
        actor.remove_transition('opacity');
        actor.opacity = 0;
    }

    /* Below every other window of the stack (a window of its own is raised when the
     * program remakes it), so nothing counts it as over another. */
    _keepBelow() {
        const ours = [...this._windows.keys()];
        if (ours.length === 0)
            return;
        const others = global.get_window_actors().map(a => a.meta_window)
            .filter(w => !this._windows.has(w));
        const stack = global.display.sort_windows_by_stacking([...ours, ...others]);
        const lowestOther = stack.findIndex(w => !this._windows.has(w));
        if (lowestOther < 0)
            return;
        for (const w of stack.slice(lowestOther + 1)) {
            if (this._windows.has(w))
                w.lower();
        }
    }

    _placeAll() {
        for (const window of this._windows.keys())
            this._place(window);
    }

    _forget(window) {
        this._cancelLater(window);
        window.disconnectObject(this);
        this._windows.delete(window);
        this._onChanged();
    }

    _refuseFocus() {
        const focused = global.display.focus_window;
        if (focused && this._windows.has(focused))
            global.display.unset_input_focus(global.get_current_time());
    }

    destroy() {
        global.display.disconnectObject(this);
        global.window_manager.disconnectObject(this);
        this._monitors.disconnectObject(this);
        for (const window of this._windows.keys()) {
            const actor = window.get_compositor_private();
            if (actor) {
                actor.disconnectObject(this);
                delete actor.pelloryGardenHidden;
            }
        }
        // The windows stay unseen: the program is asked to quit and takes them along.
        for (const window of this._windows.keys()) {
            this._cancelLater(window);
            window.disconnectObject(this);
        }
        this._windows.clear();
    }
};

/* The window's picture over its monitor's shape (the window's own, once placed),
 * scaled to cover the box it is given, centred and cut to it. Laid out in the
 * allocation pass itself: the overview's workspace reshapes its background on
 * every frame of its animation, and a size set from a change notification lags
 * a step behind, leaving GNOME's picture along an edge. */
const FillLayout = GObject.registerClass(
class FillLayout extends Clutter.LayoutManager {
    _init(background) {
        super._init();
        this._background = background;
    }

    vfunc_get_preferred_width() {
        return [0, 0];
    }

    vfunc_get_preferred_height() {
        return [0, 0];
    }

    vfunc_allocate(container, box) {
        const [width, height] = box.get_size();
        const area = global.display.get_monitor_geometry(this._background.monitor);
        let placed = new Clutter.ActorBox({ x1: 0, y1: 0, x2: width, y2: height });
        if (area.width > 0 && area.height > 0) {
            const scale = Math.max(width / area.width, height / area.height);
            const w = Math.ceil(area.width * scale), h = Math.ceil(area.height * scale);
            const x = Math.floor((width - w) / 2), y = Math.floor((height - h) / 2);
            placed = new Clutter.ActorBox({ x1: x, y1: y, x2: x + w, y2: y + h });
        }
        for (const child of container.get_children())
            child.allocate(placed);
    }
});

/* A clone of the monitor's wallpaper window inside each background actor: the
 * ones that exist now, found on the stage, and every one made from now on. */
var BackgroundClones = class BackgroundClones {
    constructor() {
        this._actors = new Map(); // Meta.BackgroundActor -> the frame holding its clone, or null
        this._sources = new Map();
        const clones = this;
        this._originalCreate = Background.BackgroundManager.prototype._createBackgroundActor;
        const original = this._originalCreate;
        Background.BackgroundManager.prototype._createBackgroundActor = function (...args) {
            const actor = original.apply(this, args);
            clones._track(actor);
            return actor;
        };
        this._walk(global.stage);
    }

    /* sources: monitor index -> Meta.WindowActor */
    update(sources) {
        this._sources = sources;
        for (const actor of this._actors.keys())
            this._refresh(actor);
    }

    _walk(actor) {
        if (actor instanceof Meta.BackgroundActor)
            this._track(actor);
        for (const child of actor.get_children())
            this._walk(child);
    }

    _track(actor) {
        if (this._actors.has(actor))
            return;
        this._actors.set(actor, null);
        actor.connectObject('destroy', () => this._actors.delete(actor), this);
        this._refresh(actor);
    }

    _refresh(actor) {
        const source = this._sources.get(actor.monitor) || null;
        const frame = this._actors.get(actor);
        if (frame && frame.clone.source === source)
            return;
        if (frame)
            frame.destroy();
        if (!source) {
            this._actors.set(actor, null);
            return;
        }
        // The background actor may be given another shape than its monitor's (the
        // strip above the app grid): the scene fills it and is cut, never squeezed.
        const made = new Clutter.Actor({
            reactive: false, clip_to_allocation: true, layout_manager: new FillLayout(actor),
        });
        made.add_constraint(new Clutter.BindConstraint({
            source: actor, coordinate: Clutter.BindCoordinate.SIZE,
        }));
        made.clone = new Clutter.Clone({ source, reactive: false });
        made.add_child(made.clone);
        // The source going (the program restarting) leaves an empty clone: drop it.
        source.connectObject('destroy', () => {
            if (this._actors.get(actor) === made) {
                made.destroy();
                this._actors.set(actor, null);
            }
        }, made);
        actor.add_child(made);
        this._actors.set(actor, made);
    }

    destroy() {
        Background.BackgroundManager.prototype._createBackgroundActor = this._originalCreate;
        for (const [actor, frame] of this._actors) {
            actor.disconnectObject(this);
            if (frame)
                frame.destroy();
        }
        this._actors.clear();
        this._sources = new Map();
    }
};
