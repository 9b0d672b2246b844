// The keys of the keyboard guide's picture: five rows of a physical keyboard
// in the Russian ЙЦУКЕН or the US QWERTY layout, each key with its finger
// zone, and the sizes the guide may take.
import { uiTexts } from "../core/texts";

/** The answer of `keyboard_state`. */
export interface KeyboardState {
  layout: string;
  id: string;
  capsLock: boolean;
}

export interface GuideKey {
  label: string;
  shifted?: string;
  /** In key units: 1 is one character key. */
  width: number;
  /** 1 = left little finger … 8 = right little finger; 0 for the special keys. */
  zone: number;
  home: boolean;
}

function keySpec(label: string, width: number, shifted?: string, zone = 0): GuideKey {
  return { label, width, zone, home: false, ...(shifted === undefined ? {} : { shifted }) };
}

const zones = [
  [1, 1, 2, 3, 4, 4, 5, 5, 6, 7, 8, 8, 8],
  [1, 2, 3, 4, 4, 5, 5, 6, 7, 8, 8, 8],
  [1, 2, 3, 4, 4, 5, 5, 6, 7, 8, 8],
  [1, 2, 3, 4, 4, 5, 5, 6, 7, 8],
];

// Per row the labels, and the shifted labels by position (undefined: none).
type CharacterRow = [labels: string[], shifted: (string | undefined)[]];

const us: CharacterRow[] = [
  [["`", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "="], ["~", "!", "@", "#", "$", "%", "^", "&", "*", "(", ")", "_", "+"]],
  [["Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "[", "]"], [...Array<undefined>(10), "{", "}"]],
  [["A", "S", "D", "F", "G", "H", "J", "K", "L", ";", "'"], [...Array<undefined>(9), ":", '"']],
  [["Z", "X", "C", "V", "B", "N", "M", ",", ".", "/"], [...Array<undefined>(7), "<", ">", "?"]],
];

const russian: CharacterRow[] = [
  [["Ё", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "="], [undefined, "!", '"', "№", ";", "%", ":", "?", "*", "(", ")", "_", "+"]],
  [["Й", "Ц", "У", "К", "Е", "Н", "Г", "Ш", "Щ", "З", "Х", "Ъ"], []],
  [["Ф", "Ы", "В", "А", "П", "Р", "О", "Л", "Д", "Ж", "Э"], []],
  [["Я", "Ч", "С", "М", "И", "Т", "Ь", "Б", "Ю", "."], [...Array<undefined>(9), ","]],
];

/** Five rows of keys, left to right: the Russian picture for "ru-RU", the US one for anything else. */
export function buildKeyboardLayout(layout: string): GuideKey[][] {
  const ru = layout === "ru-RU";
  const rows = (ru ? russian : us).map(([labels, shifted], row) =>
    labels.map((label, index): GuideKey => ({
      label,
      ...(shifted[index] === undefined ? {} : { shifted: shifted[index] }),
      width: 1,
      zone: zones[row][index],
      // The two home keys: F and J, А and О.
      home: row === 2 && (index === 3 || index === 6),
    })),
  );
  rows[0].push(keySpec("⌫", 2));
  rows[1].unshift(keySpec("Tab", 1.5));
  rows[1].push(keySpec("\\", 1.5, ru ? "/" : "|", 8));
  rows[2].unshift(keySpec("Caps", 1.75));
  rows[2].push(keySpec("Enter", 2.25));
  rows[3].unshift(keySpec("Shift", 2.25));
  rows[3].push(keySpec("Shift", 2.75));
  const bottom = ["Ctrl", "Win", "Alt", ru ? uiTexts.keyboardSpace : "Space", "Alt", "Win", "☰", "Ctrl"];
  rows.push(bottom.map((label, index) => keySpec(label, index === 3 ? 6.25 : 1.25)));
  return rows;
}

export const minHeight = 170;
export const maxHeight = 340;
export const minWidth = 300;
export const maxWidth = 520;

/** The guide's height for `value` in a window `windowHeight` pixels high. */
export function clampHeight(value: number, windowHeight: number): number {
  return Math.round(Math.max(minHeight, Math.min(maxHeight, 0.45 * windowHeight, value)));
}

/** The guide's width for `value` in a window `windowWidth` pixels wide. */
export function clampWidth(value: number, windowWidth: number): number {
  return Math.round(Math.max(minWidth, Math.min(maxWidth, 0.45 * windowWidth, value)));
}

/** The status badge of a layout. */
export function layoutBadge(state: KeyboardState | null): string {
  if (state?.layout === "ru-RU") return uiTexts.keyboardRussianBadge;
  if (state?.layout === "en-US") return "ENG · US";
  return "—";
}
