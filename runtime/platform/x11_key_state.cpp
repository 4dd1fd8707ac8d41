// The state of the lock and modifier keys, asked of the X server on a connection of
// our own.

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <mutex>

#include "runtime/platform/headless.h"
#include "runtime/platform/user_interface.h"

namespace {

// A connection of our own, used only under key_state_mutex, so that asking for key
// states never touches the window library's connection.
std::mutex key_state_mutex;
Display* key_state_display = nullptr;
bool key_state_display_tried = false;

Display* key_display() {
    if (!key_state_display && !key_state_display_tried) {
        // The open is tried at most once: when XOpenDisplay fails, every later call gets null
        // without retrying, so key states then read as 0.
        key_state_display_tried = true;
        key_state_display = XOpenDisplay(nullptr);
    }
    return key_state_display;
}

// keys is XQueryKeymap's bit vector, with bit code%8 of byte code/8 per keycode; keycode 66, for
// example, is byte 8, bit 2. A keysym with no keycode (including NoSymbol) gives 0 and reads as
// not held.
bool keysym_held(Display* d, const char keys[32], KeySym sym) {
    KeyCode code = XKeysymToKeycode(d, sym);
    return code != 0 && (keys[code / 8] & (1 << (code % 8)));
}

// Only the three lock keys have a named indicator; a null here makes platform_key_state skip the
// toggled bit.
const char* indicator_name(PlatformKey key) {
    switch (key) {
        case PlatformKey::caps_lock: return "Caps Lock";
        case PlatformKey::num_lock: return "Num Lock";
        case PlatformKey::scroll_lock: return "Scroll Lock";
        default: return nullptr;
    }
}

KeySym key_symbol(PlatformKey key) {
    switch (key) {
        case PlatformKey::scroll_lock: return XK_Scroll_Lock;
        case PlatformKey::caps_lock: return XK_Caps_Lock;
        case PlatformKey::num_lock: return XK_Num_Lock;
        case PlatformKey::left_shift: return XK_Shift_L;
        case PlatformKey::right_shift: return XK_Shift_R;
        case PlatformKey::left_control: return XK_Control_L;
        case PlatformKey::right_control: return XK_Control_R;
        case PlatformKey::left_alt: return XK_Alt_L;
        case PlatformKey::right_alt: return XK_Alt_R;
    }
    return NoSymbol;
}

bool indicator_on(Display* d, const char* name) {
    Bool on = False;
    Atom atom = XInternAtom(d, name, False);
    // A failed lookup, such as an indicator name the keyboard lacks, counts as off.
    if (!XkbGetNamedIndicator(d, atom, nullptr, &on, nullptr, nullptr)) return false;
    return on;
}

}  // namespace

uint16_t platform_key_state(PlatformKey key) {
    // Headless mode answers from the stored table, indexed by the enum value, without any X
    // connection.
    if (headless_platform.enabled) {
        std::lock_guard<std::mutex> guard(headless_platform.mutex);
        return headless_platform.key_states[static_cast<int>(key)];
    }
    std::lock_guard<std::mutex> guard(key_state_mutex);
    Display* d = key_display();
    if (!d) return 0;
    uint16_t state = 0;
    char keys[32] = {};
    // Each call takes a fresh snapshot of the server's keymap.
    XQueryKeymap(d, keys);
    if (keysym_held(d, keys, key_symbol(key))) state |= key_state_held;
    if (const char* name = indicator_name(key)) {
        if (indicator_on(d, name)) state |= key_state_toggled;
    }
    return state;
}

void platform_toggle_lock_key(PlatformKey key) {
    if (headless_platform.enabled) {
        std::lock_guard<std::mutex> guard(headless_platform.mutex);
        headless_platform.lock_toggles++;
        // Flips only the toggled bit, leaving held as it was, and counts the toggle.
        headless_platform.key_states[static_cast<int>(key)] ^= key_state_toggled;
        return;
    }
    std::lock_guard<std::mutex> guard(key_state_mutex);
    Display* d = key_display();
    if (!d) return;
    if (key == PlatformKey::caps_lock || key == PlatformKey::num_lock) {
        unsigned mask = XkbKeysymToModifiers(d, key_symbol(key));
        bool on = indicator_on(d, indicator_name(key));
        // Affects exactly the key's modifier bits: locks them when the indicator is off, unlocks
        // them when it is on.
        XkbLockModifiers(d, XkbUseCoreKbd, mask, on ? 0 : mask);
    } else if (key == PlatformKey::scroll_lock) {
        // The default keymap ties no modifier to Scroll Lock; its indicator holds the state.
        Atom atom = XInternAtom(d, "Scroll Lock", False);
        // Writes the opposite of the current indicator state; create_new False leaves a missing
        // indicator uncreated.
        XkbSetNamedIndicator(d, atom, True, indicator_on(d, "Scroll Lock") ? False : True, False,
                             nullptr);
    }
    // Waits until the server has handled the change, so a following platform_key_state already
    // sees it.
    XSync(d, False);
}
