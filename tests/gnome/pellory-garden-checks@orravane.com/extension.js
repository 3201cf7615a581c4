/* For the GNOME checks only: the shell's unsafe mode lets the test session call
 * org.gnome.Shell.Eval and take screenshots without being an allowed caller. */

class ChecksExtension {
    enable() {
        this._previous = global.context.unsafe_mode;
        global.context.unsafe_mode = true;
    }

    disable() {
        global.context.unsafe_mode = this._previous;
    }
}

function init() {
    return new ChecksExtension();
}
