// Dragging a picture with the pointer to another place in the text and to the
// left or right side. While a drag runs, the picture is hidden and a preview
// stands where it would land; the drop is one undo step.
import { Extension, type Editor } from "@tiptap/core";
import { NodeSelection, Plugin, PluginKey, type EditorState } from "@tiptap/pm/state";
import { Decoration, DecorationSet, type EditorView } from "@tiptap/pm/view";
import { editorWidth, isIdleImageDrop, moveImage } from "./imageEdits";
import { applyImageLayout, clampWidthPercent } from "./imageLayout";

type Side = "left" | "right";

/** The plugin state while a drag shows its preview. */
export interface ImageDragPreview {
  from: number;
  to: number;
  side: Side;
  dom: HTMLElement;
}

export const imageInteractionKey = new PluginKey<ImageDragPreview | null>("imageInteraction");

/** How far the pointer must move before a press on a picture becomes a drag. */
const dragThreshold = 6;
/** The dead zone around the editor's centre line in which the side stays as it is. */
const sideDeadZone = 12;
/** The band at the top and bottom of the scroll container that scrolls it. */
const edgeBand = 40;
const edgeDelay = 350;
const edgeSpeed = 600;
const maxFrameStep = 32;

interface Boundary {
  pos: number;
  mid: number;
}

interface ImageDrag {
  from: number;
  pointerId: number;
  startX: number;
  startY: number;
  x: number;
  y: number;
  active: boolean;
  side: Side;
  to: number;
  source: HTMLElement;
  preview: HTMLElement;
  container: HTMLElement;
  startScroll: number;
  boundaries: Boundary[];
  valid: boolean;
  edge: -1 | 0 | 1;
  edgeSince: number;
  lastFrame: number | null;
}

/** The element that scrolls the whole page. */
function pageScroller(): HTMLElement {
  return (document.scrollingElement as HTMLElement | null) ?? document.documentElement;
}

function scrollContainer(dom: HTMLElement): HTMLElement {
  for (let element = dom.parentElement; element; element = element.parentElement) {
    const overflow = getComputedStyle(element).overflowY;
    if (overflow === "auto" || overflow === "scroll") {
      return element;
    }
  }
  return pageScroller();
}

function containerBounds(container: HTMLElement): { top: number; bottom: number } {
  if (container === pageScroller()) {
    return { top: 0, bottom: window.innerHeight };
  }
  const rect = container.getBoundingClientRect();
  return { top: rect.top, bottom: rect.bottom };
}

/** A copy of the picture's element to show where it would land: no buttons, ids or inline style. */
function makePreview(source: HTMLElement): HTMLElement {
  const preview = source.cloneNode(true) as HTMLElement;
  preview.classList.add("node-image", "image-preview");
  preview.removeAttribute("style");
  preview.querySelectorAll("button").forEach((button) => button.remove());
  preview.removeAttribute("id");
  preview.querySelectorAll("[id]").forEach((element) => element.removeAttribute("id"));
  preview.contentEditable = "false";
  preview.setAttribute("aria-hidden", "true");
  return preview;
}

/** The position of the `image` node whose view is `element`, or null. */
function imagePosOf(view: EditorView, element: HTMLElement): number | null {
  let found: number | null = null;
  view.state.doc.descendants((node, pos) => {
    if (found !== null) {
      return false;
    }
    if (node.type.name === "image" && view.nodeDOM(pos) === element) {
      found = pos;
    }
    return true;
  });
  return found;
}

class ImageDragController {
  private drag: ImageDrag | null = null;
  private frame: number | null = null;
  private suppressClick = false;

  constructor(
    private readonly editor: Editor,
    private readonly view: EditorView,
  ) {
    const dom = view.dom;
    dom.addEventListener("pointerdown", this.onPointerDown, true);
    dom.addEventListener("click", this.onClick, true);
    dom.addEventListener("lostpointercapture", this.cancel);
    window.addEventListener("pointermove", this.onPointerMove, true);
    window.addEventListener("pointerup", this.onPointerUp, true);
    window.addEventListener("pointercancel", this.cancel);
    window.addEventListener("blur", this.cancel);
    window.addEventListener("keydown", this.onKeyDown, true);
  }

  update(view: EditorView, previous: EditorState): void {
    if (this.drag && (view.state.doc !== previous.doc || !this.editor.isEditable)) {
      this.cancel();
    }
  }

  destroy(): void {
    this.cancel();
    const dom = this.view.dom;
    dom.removeEventListener("pointerdown", this.onPointerDown, true);
    dom.removeEventListener("click", this.onClick, true);
    dom.removeEventListener("lostpointercapture", this.cancel);
    window.removeEventListener("pointermove", this.onPointerMove, true);
    window.removeEventListener("pointerup", this.onPointerUp, true);
    window.removeEventListener("pointercancel", this.cancel);
    window.removeEventListener("blur", this.cancel);
    window.removeEventListener("keydown", this.onKeyDown, true);
  }

  private onPointerDown = (event: PointerEvent) => {
    this.suppressClick = false;
    if (!this.editor.isEditable || event.button !== 0 || this.drag) {
      return;
    }
    const view = this.view;
    const target = event.target instanceof Element ? event.target : null;
    const source = target?.closest("img")?.closest<HTMLElement>(".node-image") ?? null;
    if (!source || !view.dom.contains(source)) {
      return;
    }
    const from = imagePosOf(view, source);
    if (from === null) {
      return;
    }
    event.preventDefault();
    event.stopPropagation();
    view.focus();
    view.dispatch(view.state.tr.setSelection(NodeSelection.create(view.state.doc, from)));

    const container = scrollContainer(view.dom);
    const boundaries: Boundary[] = [];
    view.state.doc.forEach((_node, offset) => {
      const element = view.nodeDOM(offset);
      if (offset === from || !(element instanceof HTMLElement)) {
        return;
      }
      const rect = element.getBoundingClientRect();
      boundaries.push({ pos: offset, mid: rect.top + rect.height / 2 });
    });
    const layout = view.state.doc.nodeAt(from)?.attrs.layout;
    this.drag = {
      from,
      pointerId: event.pointerId,
      startX: event.clientX,
      startY: event.clientY,
      x: event.clientX,
      y: event.clientY,
      active: false,
      side: layout === "right" ? "right" : "left",
      to: from,
      source,
      preview: makePreview(source),
      container,
      startScroll: container.scrollTop,
      boundaries,
      valid: false,
      edge: 0,
      edgeSince: 0,
      lastFrame: null,
    };
    view.dom.setPointerCapture?.(event.pointerId);
  };

  private onPointerMove = (event: PointerEvent) => {
    const drag = this.drag;
    if (!drag || event.pointerId !== drag.pointerId) {
      return;
    }
    drag.x = event.clientX;
    drag.y = event.clientY;
    if (!drag.active && Math.hypot(drag.x - drag.startX, drag.y - drag.startY) >= dragThreshold) {
      drag.active = true;
    }
    if (drag.active) {
      event.preventDefault();
      if (this.frame === null) {
        this.frame = requestAnimationFrame(this.onFrame);
      }
    }
  };

  private onPointerUp = (event: PointerEvent) => {
    const drag = this.drag;
    if (!drag || event.pointerId !== drag.pointerId) {
      return;
    }
    if (!drag.active) {
      // A plain click on the picture.
      this.end();
      return;
    }
    drag.x = event.clientX;
    drag.y = event.clientY;
    this.updateTarget();
    this.end();
    this.suppressClick = true;
    event.preventDefault();
    const { doc } = this.view.state;
    if (!drag.valid || !this.editor.isEditable || doc.nodeAt(drag.from)?.type.name !== "image") {
      return;
    }
    if (isIdleImageDrop(doc, drag.from, drag.to, drag.side)) {
      return;
    }
    moveImage(this.editor, drag.from, drag.to, drag.side);
  };

  private onClick = (event: MouseEvent) => {
    if (this.suppressClick) {
      this.suppressClick = false;
      event.preventDefault();
      event.stopPropagation();
    }
  };

  private onKeyDown = (event: KeyboardEvent) => {
    if (this.drag && event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      this.cancel();
    }
  };

  private onFrame = (time: number) => {
    this.frame = null;
    const drag = this.drag;
    if (!drag?.active) {
      return;
    }
    if (!this.editor.isEditable || this.view.dom.getClientRects().length === 0) {
      this.cancel();
      return;
    }
    this.updateTarget();
    const bounds = containerBounds(drag.container);
    let edge: -1 | 0 | 1 = 0;
    if (drag.y >= bounds.top && drag.y <= bounds.bottom) {
      if (drag.y < bounds.top + edgeBand) {
        edge = -1;
      } else if (drag.y > bounds.bottom - edgeBand) {
        edge = 1;
      }
    }
    if (edge !== drag.edge) {
      drag.edge = edge;
      drag.edgeSince = time;
    }
    const step = Math.min(maxFrameStep, time - (drag.lastFrame ?? time));
    if (edge !== 0 && time - drag.edgeSince >= edgeDelay && step > 0) {
      const depth = edge < 0 ? bounds.top + edgeBand - drag.y : drag.y - (bounds.bottom - edgeBand);
      const before = drag.container.scrollTop;
      drag.container.scrollTop = before + (edge * Math.min(1, depth / edgeBand) * edgeSpeed * step) / 1000;
      if (drag.container.scrollTop !== before) {
        this.updateTarget();
      }
    }
    drag.lastFrame = time;
    this.frame = requestAnimationFrame(this.onFrame);
  };

  /** Works out where the picture would land for the current pointer position and shows the preview there. */
  private updateTarget(): void {
    const drag = this.drag;
    if (!drag) {
      return;
    }
    const view = this.view;
    const rect = view.dom.getBoundingClientRect();
    const bounds = containerBounds(drag.container);
    const under = document.elementFromPoint(drag.x, drag.y);
    drag.valid =
      drag.x >= rect.left &&
      drag.x <= rect.right &&
      drag.y >= Math.max(rect.top, bounds.top) &&
      drag.y <= Math.min(rect.bottom, bounds.bottom) &&
      under !== null &&
      view.dom.contains(under);
    if (!drag.valid) {
      this.showPreview(null);
      return;
    }
    const centre = (rect.left + rect.right) / 2;
    if (drag.x < centre - sideDeadZone) {
      drag.side = "left";
    } else if (drag.x > centre + sideDeadZone) {
      drag.side = "right";
    }
    const y = drag.y + drag.container.scrollTop - drag.startScroll;
    drag.to = drag.boundaries.find((boundary) => boundary.mid > y)?.pos ?? view.state.doc.content.size;
    const width = clampWidthPercent(view.state.doc.nodeAt(drag.from)?.attrs.widthPercent);
    applyImageLayout(drag.preview, width, drag.side, editorWidth(this.editor));
    this.showPreview({ from: drag.from, to: drag.to, side: drag.side, dom: drag.preview });
  }

  private showPreview(preview: ImageDragPreview | null): void {
    const current = imageInteractionKey.getState(this.view.state) ?? null;
    if (preview === null ? current === null : current?.to === preview.to && current.side === preview.side) {
      return;
    }
    this.view.dispatch(this.view.state.tr.setMeta(imageInteractionKey, preview).setMeta("addToHistory", false));
  }

  private end(): void {
    const drag = this.drag;
    this.drag = null;
    if (this.frame !== null) {
      cancelAnimationFrame(this.frame);
      this.frame = null;
    }
    if (!drag) {
      return;
    }
    if (this.view.dom.hasPointerCapture?.(drag.pointerId)) {
      this.view.dom.releasePointerCapture(drag.pointerId);
    }
    if (!this.editor.isDestroyed && imageInteractionKey.getState(this.view.state)) {
      this.view.dispatch(this.view.state.tr.setMeta(imageInteractionKey, null).setMeta("addToHistory", false));
    }
  }

  private cancel = () => {
    if (this.drag) {
      this.end();
    }
  };
}

export const ImageInteraction = Extension.create({
  name: "imageInteraction",

  addProseMirrorPlugins() {
    const editor = this.editor;
    return [
      new Plugin<ImageDragPreview | null>({
        key: imageInteractionKey,
        state: {
          init: () => null,
          apply(tr, value) {
            if (tr.docChanged) {
              return null;
            }
            const meta = tr.getMeta(imageInteractionKey) as ImageDragPreview | null | undefined;
            return meta === undefined ? value : meta;
          },
        },
        props: {
          decorations(state) {
            const preview = imageInteractionKey.getState(state);
            const node = preview ? state.doc.nodeAt(preview.from) : null;
            if (!preview || !node) {
              return null;
            }
            return DecorationSet.create(state.doc, [
              Decoration.node(preview.from, preview.from + node.nodeSize, {
                class: "image-drag-source",
                style: "display:none",
              }),
              Decoration.widget(preview.to, () => preview.dom, {
                side: -1,
                ignoreSelection: true,
                key: `image-preview-${preview.to}-${preview.side}`,
              }),
            ]);
          },
        },
        view: (view) => new ImageDragController(editor, view),
      }),
    ];
  },
});
