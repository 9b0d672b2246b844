// The on-screen keyboard guide: a picture of the keyboard in the layout that
// is active right now, with finger zones, the home keys and the Caps Lock
// state, resizable in height and width.
import { X } from "lucide-react";
import {
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type CSSProperties,
  type KeyboardEvent as ReactKeyboardEvent,
  type PointerEvent as ReactPointerEvent,
} from "react";
import { inApp, invoke } from "../core/bridge";
import { uiTexts } from "../core/texts";
import {
  buildKeyboardLayout,
  clampHeight,
  clampWidth,
  layoutBadge,
  maxHeight,
  maxWidth,
  minHeight,
  minWidth,
  type KeyboardState,
} from "./layout";
import { startKeyboardPolling } from "./polling";

export interface KeyboardGuideProps {
  height: number;
  width: number;
  onHeight(value: number): void;
  onWidth(value: number): void;
  onClose(): void;
}

interface HeightDrag {
  startY: number;
  startHeight: number;
  latest: number;
}

interface WidthDrag {
  startX: number;
  startWidth: number;
  direction: -1 | 1;
  latest: number;
}

const caretMargin = 24;

function sameState(a: unknown, b: unknown): boolean {
  return JSON.stringify(a ?? null) === JSON.stringify(b ?? null);
}

/** Scrolls the open entry so that the caret stays above the guide. */
function keepCaretVisible(): void {
  const selection = document.getSelection();
  const scroller = document.querySelector(".document-scroll");
  if (!selection || selection.rangeCount === 0 || !scroller || !selection.anchorNode || !scroller.contains(selection.anchorNode)) {
    return;
  }
  const bottom = selection.getRangeAt(0).getBoundingClientRect().bottom;
  const limit = scroller.getBoundingClientRect().bottom - caretMargin;
  if (bottom > limit) {
    scroller.scrollTop += bottom - limit + caretMargin;
  }
}

export function KeyboardGuide({ height, width, onHeight, onWidth, onClose }: KeyboardGuideProps) {
  const [state, setState] = useState<KeyboardState | null>(null);
  const [unavailable, setUnavailable] = useState(false);
  const [shownHeight, setShownHeight] = useState(height);
  const [shownWidth, setShownWidth] = useState(width);
  const section = useRef<HTMLElement>(null);
  const heightDrag = useRef<HeightDrag | null>(null);
  const widthDrag = useRef<WidthDrag | null>(null);

  useEffect(() => setShownHeight(height), [height]);
  useEffect(() => setShownWidth(width), [width]);

  // The docked column follows the shown width at once, during a drag too.
  useLayoutEffect(() => {
    const workspace = section.current?.closest<HTMLElement>(".workspace");
    workspace?.style.setProperty("--keyboard-dock-width", `${shownWidth}px`);
  }, [shownWidth]);

  useEffect(() => {
    const frame = requestAnimationFrame(keepCaretVisible);
    return () => cancelAnimationFrame(frame);
  }, [shownHeight]);

  useEffect(() => {
    const poll = startKeyboardPolling({
      ask: () => invoke("keyboard_state"),
      canAsk: () => inApp && document.visibilityState === "visible" && document.hasFocus(),
      answered(answer) {
        setState((previous) => (sameState(previous, answer) ? previous : ((answer ?? null) as KeyboardState | null)));
        setUnavailable(false);
      },
      rejected() {
        setState(null);
        setUnavailable(true);
      },
    });
    const onFocus = () => poll.poke();
    const onBlur = () => setState(null);
    const onVisibility = () => poll.poke();
    // Caps Lock shows with the key that changed it, before the next answer.
    const onKey = (event: KeyboardEvent) => {
      const caps = event.getModifierState("CapsLock");
      setState((previous) => (previous && previous.capsLock !== caps ? { ...previous, capsLock: caps } : previous));
    };
    window.addEventListener("focus", onFocus);
    window.addEventListener("blur", onBlur);
    document.addEventListener("visibilitychange", onVisibility);
    window.addEventListener("keydown", onKey);
    window.addEventListener("keyup", onKey);
    window.addEventListener("resize", keepCaretVisible);
    return () => {
      poll.stop();
      window.removeEventListener("focus", onFocus);
      window.removeEventListener("blur", onBlur);
      document.removeEventListener("visibilitychange", onVisibility);
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("keyup", onKey);
      window.removeEventListener("resize", keepCaretVisible);
    };
  }, []);

  // ---- height ----

  const heightDown = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    event.preventDefault();
    heightDrag.current = { startY: event.clientY, startHeight: shownHeight, latest: shownHeight };
    event.currentTarget.setPointerCapture?.(event.pointerId);
  };
  const heightMove = (event: ReactPointerEvent<HTMLDivElement>) => {
    const drag = heightDrag.current;
    if (!drag) return;
    // Dragging up makes the guide taller.
    drag.latest = clampHeight(drag.startHeight + drag.startY - event.clientY, window.innerHeight);
    setShownHeight(drag.latest);
  };
  const heightEnd = () => {
    const drag = heightDrag.current;
    if (!drag) return;
    heightDrag.current = null;
    onHeight(drag.latest);
  };
  const heightCancel = () => {
    if (!heightDrag.current) return;
    heightDrag.current = null;
    setShownHeight(height);
  };
  const heightKey = (event: ReactKeyboardEvent<HTMLDivElement>) => {
    const next = { ArrowUp: shownHeight + 10, ArrowDown: shownHeight - 10, Home: minHeight, End: maxHeight }[event.key];
    if (next === undefined) return;
    event.preventDefault();
    const value = clampHeight(next, window.innerHeight);
    setShownHeight(value);
    onHeight(value);
  };

  // ---- width ----

  const renderedWidth = () => section.current?.getBoundingClientRect().width ?? shownWidth;
  const widthDown = (direction: -1 | 1) => (event: ReactPointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    event.preventDefault();
    const startWidth = renderedWidth();
    widthDrag.current = { startX: event.clientX, startWidth, direction, latest: clampWidth(startWidth, window.innerWidth) };
    event.currentTarget.setPointerCapture?.(event.pointerId);
  };
  const widthMove = (event: ReactPointerEvent<HTMLDivElement>) => {
    const drag = widthDrag.current;
    if (!drag) return;
    // The guide is centred: a handle moves by half of the change.
    drag.latest = clampWidth(drag.startWidth + (event.clientX - drag.startX) * 2 * drag.direction, window.innerWidth);
    setShownWidth(drag.latest);
  };
  const widthEnd = () => {
    const drag = widthDrag.current;
    if (!drag) return;
    widthDrag.current = null;
    onWidth(drag.latest);
  };
  const widthCancel = () => {
    if (!widthDrag.current) return;
    widthDrag.current = null;
    setShownWidth(width);
  };
  const widthKey = (event: ReactKeyboardEvent<HTMLDivElement>) => {
    const current = renderedWidth();
    const next = { ArrowRight: current + 20, ArrowLeft: current - 20, Home: minWidth, End: maxWidth }[event.key];
    if (next === undefined) return;
    event.preventDefault();
    const value = clampWidth(next, window.innerWidth);
    setShownWidth(value);
    onWidth(value);
  };
  const widthHandle = (direction: -1 | 1) => ({
    onPointerDown: widthDown(direction),
    onPointerMove: widthMove,
    onPointerUp: widthEnd,
    onLostPointerCapture: widthEnd,
    onPointerCancel: widthCancel,
    title: uiTexts.keyboardWidthHint,
  });

  const layout = state?.layout;
  const known = layout === "en-US" || layout === "ru-RU";
  const style = { "--keyboard-height": `${shownHeight}px`, "--keyboard-width": `${shownWidth}px` } as CSSProperties;

  return (
    <section id="keyboard-guide" ref={section} className="keyboard-guide glass" aria-label={uiTexts.keyboardGuide} style={style}>
      <div className="keyboard-width-resize keyboard-resize-left" aria-hidden="true" {...widthHandle(-1)} />
      <div
        className="keyboard-width-resize keyboard-resize-right"
        role="separator"
        tabIndex={0}
        aria-orientation="vertical"
        aria-label={uiTexts.keyboardWidth}
        aria-valuemin={minWidth}
        aria-valuemax={maxWidth}
        aria-valuenow={shownWidth}
        onKeyDown={widthKey}
        {...widthHandle(1)}
      />
      <div
        className="keyboard-resize"
        role="separator"
        tabIndex={0}
        aria-orientation="horizontal"
        aria-label={uiTexts.keyboardResize}
        aria-valuemin={minHeight}
        aria-valuemax={maxHeight}
        aria-valuenow={shownHeight}
        title={uiTexts.keyboardResizeHint}
        onPointerDown={heightDown}
        onPointerMove={heightMove}
        onPointerUp={heightEnd}
        onLostPointerCapture={heightEnd}
        onPointerCancel={heightCancel}
        onKeyDown={heightKey}
      />
      <div className="keyboard-heading">
        <span>{uiTexts.keyboardGuide}</span>
        <span className="keyboard-layout" role="status">
          {layoutBadge(state)}
        </span>
        {state?.capsLock === true && <span className="keyboard-caps">Caps Lock</span>}
        <button
          type="button"
          className="icon-button"
          title={uiTexts.keyboardHide}
          aria-label={uiTexts.keyboardHide}
          onMouseDown={(event) => event.preventDefault()}
          onClick={(event) => {
            onClose();
            // From the keyboard (Enter or Space): the editor gets its focus back.
            if (event.detail === 0) {
              document.querySelector<HTMLElement>(".tiptap")?.focus({ preventScroll: true });
            }
          }}
        >
          <X size={15} aria-hidden="true" />
        </button>
      </div>
      {known ? (
        <div className="keyboard-overflow" onMouseDown={(event) => event.preventDefault()}>
          <div
            className="keyboard-keys"
            role="img"
            aria-label={layout === "ru-RU" ? uiTexts.keyboardRussian : uiTexts.keyboardEnglish}
          >
            {buildKeyboardLayout(layout).map((row, index) => (
              <div className="keyboard-row" aria-hidden="true" key={index}>
                {row.map((key, position) => (
                  <span
                    key={position}
                    className={`guide-key zone-${key.zone}${key.home ? " home-key" : ""}`}
                    style={{ flex: `${key.width} 1 0` }}
                  >
                    {key.shifted !== undefined && <small>{key.shifted}</small>}
                    {key.label}
                  </span>
                ))}
              </div>
            ))}
          </div>
        </div>
      ) : (
        <div className="keyboard-message">
          {unavailable
            ? uiTexts.keyboardUnavailable
            : layout === "unsupported"
              ? `${uiTexts.keyboardUnsupported} (${state?.id ?? ""})`
              : uiTexts.keyboardWaiting}
        </div>
      )}
    </section>
  );
}
