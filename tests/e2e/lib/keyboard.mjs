// The X keyboard as a test sets it: the layouts of its groups (setxkbmap),
// the active group and Caps Lock, locked the way a layout switch or the key
// would (XKB's lock requests, through Python's ctypes: xdotool's key presses
// do not reach the group actions of a virtual X server).
import { execFileSync } from 'node:child_process';

const XKB = `
import ctypes, sys
x = ctypes.CDLL('libX11.so.6')
x.XOpenDisplay.restype = ctypes.c_void_p
d = ctypes.c_void_p(x.XOpenDisplay(None))
if not d.value: sys.exit('no display')
what, value = sys.argv[1], int(sys.argv[2])
if what == 'group': x.XkbLockGroup(d, 0x100, value)
else: x.XkbLockModifiers(d, 0x100, 2, 2 if value else 0)
x.XSync(d, 0)
`;

const xkb = (what, value) => execFileSync('python3', ['-c', XKB, what, String(value)]);

export const setLayouts = (layouts) => execFileSync('setxkbmap', ['-layout', layouts]);
export const lockGroup = (group) => xkb('group', group);
export const lockCaps = (on) => xkb('caps', on ? 1 : 0);

// Back to the US layout alone with Caps Lock off, as the other tests expect.
export function resetKeyboard() {
  lockCaps(false);
  lockGroup(0);
  setLayouts('us');
}
