/* The program's menu in the top bar, built from the menu it exports (GetMenu) and
 * rebuilt whenever its state changes; each item acts through the program's own
 * calls, as a click on its tray menu would. */
const { Gio, GLib, GObject, St } = imports.gi;
const Main = imports.ui.main;
const PanelMenu = imports.ui.panelMenu;
const PopupMenu = imports.ui.popupMenu;
const { APP_NAME, callApp } = imports.misc.extensionUtils.getCurrentExtension().imports.program;

function japanese() {
    return GLib.get_language_names().some(l => l === 'ja' || l.startsWith('ja_'));
}

/* The call an item of the menu stands for, as [method, GLib.Variant], or null.
 * parent: the item whose submenu holds it (the screen, for a screen's modes). */
function callFor(item, parent) {
    const object = item.object ?? '';
    const number = prefix => object.startsWith(prefix) ? object.slice(prefix.length) : '';
    switch (item.action) {
    case 'none':
        return null;
    case 'choose':
        return ['ChooseMode', new GLib.Variant('(s)', [object])];
    case 'chooseScreenMode': {
        // "screen:N:MODE"; the screen is named by its item's title.
        const mode = object.split(':').slice(2).join(':');
        return parent ? ['ChooseScreenMode', new GLib.Variant('(ss)', [parent.title, mode])] : null;
    }
    case 'chooseBudget':
        return ['SetFrameBudget', new GLib.Variant('(i)', [parseInt(number('budget:'))])];
    case 'buyLog':
        return ['Activate', new GLib.Variant('(ss)', ['buyLog', number('kind:')])];
    case 'chooseBamboo':
        return ['Activate', new GLib.Variant('(ss)', ['chooseBamboo', number('bamboo:')])];
    default:
        return ['Activate', new GLib.Variant('(ss)', [item.action, ''])];
    }
}

var Indicator = GObject.registerClass(
class PelloryGardenIndicator extends PanelMenu.Button {
    /* launch(): starts the program (the menu's only item while it does not run). */
    _init(launch) {
        super._init(0.5, 'Pellory Garden');
        this._launch = launch;
        this.add_child(new St.Icon({
            gicon: new Gio.ThemedIcon({
                names: ['com.orravane.PelloryGarden-symbolic', 'com.orravane.PelloryGarden',
                    'weather-clear-night-symbolic'],
            }),
            style_class: 'system-status-icon',
        }));
        this._signal = Gio.DBus.session.signal_subscribe(null, APP_NAME, 'StateChanged',
            '/com/orravane/PelloryGarden', null, Gio.DBusSignalFlags.NONE, () => this.refresh());
        this.menu.connect('open-state-changed', (menu, open) => {
            if (open)
                this.refresh();
        });
        this._generation = 0;
        this._shown = null;
        this.refresh();
    }

    refresh() {
        const generation = ++this._generation;
        callApp('GetMenu', null, reply => {
            if (generation !== this._generation || !this.menu)
                return;
            const text = reply ? reply.deepUnpack()[0] : null;
            // Unchanged, the items stay: one under the pointer is not swapped mid-click.
            if (text !== null && text === this._shown)
                return;
            let items = null;
            try {
                items = text !== null ? JSON.parse(text) : null;
            } catch (e) {
                console.log(`pellory-garden: the menu is not JSON: ${e.message}`);
            }
            this._shown = Array.isArray(items) ? text : null;
            this._build(items);
        });
    }

    _build(items) {
        this.menu.removeAll();
        if (!Array.isArray(items)) {
            const start = new PopupMenu.PopupMenuItem(japanese()
                ? 'Pellory Garden を開く' : 'Start Pellory Garden');
            start.connect('activate', () => this._launch());
            this.menu.addMenuItem(start);
            return;
        }
        this._fill(this.menu, items, null);
    }

    _fill(menu, items, parent) {
        for (const item of items) {
            if (item.hidden)
                continue;
            if (item.separator) {
                menu.addMenuItem(new PopupMenu.PopupSeparatorMenuItem());
                continue;
            }
            if (Array.isArray(item.submenu)) {
                const sub = new PopupMenu.PopupSubMenuMenuItem(item.title);
                sub.setSensitive(item.enabled);
                this._fill(sub.menu, item.submenu, item);
                menu.addMenuItem(sub);
                continue;
            }
            const call = callFor(item, parent);
            const entry = new PopupMenu.PopupMenuItem(item.title, { reactive: call !== null });
            if (call === null)
                entry.label.add_style_class_name('pellory-garden-note');
            entry.setOrnament(item.checked ? PopupMenu.Ornament.CHECK : PopupMenu.Ornament.NONE);
            entry.setSensitive(item.enabled && call !== null);
            if (call)
                entry.connect('activate', () => callApp(call[0], call[1]));
            menu.addMenuItem(entry);
        }
    }

    _onDestroy() {
        this._generation++;
        Gio.DBus.session.signal_unsubscribe(this._signal);
        super._onDestroy();
    }
});
