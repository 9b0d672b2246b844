// The on-screen views of the two attachment nodes: a picture loaded through
// the back end, with resize handles and a way to replace a broken file, and a
// file card with a download button.
import { NodeViewWrapper, type ReactNodeViewProps } from "@tiptap/react";
import { Download, File, ImagePlus } from "lucide-react";
import {
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type KeyboardEvent as ReactKeyboardEvent,
  type PointerEvent as ReactPointerEvent,
} from "react";
import { errorText, sendRequest } from "../../core/request";
import { uiTexts } from "../../core/texts";
import { useEditable } from "../useEditable";
import { blobFromBase64, isImageMime } from "./attachment";
import { commitImageWidth, editorWidth, replaceImageSource } from "./imageEdits";
import {
  applyImageLayout,
  clampResizeWidth,
  clampWidthPercent,
  fileSizeLabel,
  imageLayoutOf,
  minimumWidthPercent,
} from "./imageLayout";

export function AttachmentNodeView(props: ReactNodeViewProps) {
  const { node, selected } = props;
  return (
    <NodeViewWrapper className={selected ? "attachment-node selected" : "attachment-node"} contentEditable={false}>
      {node.type.name === "image" ? <ImageView {...props} /> : <FileCard {...props} />}
    </NodeViewWrapper>
  );
}

function textAttr(value: unknown): string {
  return typeof value === "string" ? value : "";
}

/** The node view's outer element (it carries the class `node-image`). */
function outerElement(inner: HTMLElement | null): HTMLElement | null {
  return inner?.closest<HTMLElement>(".node-image") ?? null;
}

/** Loads the picture of an attachment as an object URL, revoked when the id changes or the view goes. */
function usePicture(attachmentId: string) {
  const [url, setUrl] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    setUrl(null);
    setError(null);
    let gone = false;
    let objectUrl: string | null = null;
    sendRequest("readAttachment", { id: attachmentId }).then(
      (answer) => {
        if (gone) {
          return;
        }
        objectUrl = URL.createObjectURL(blobFromBase64(answer.data, answer.mime));
        setUrl(objectUrl);
      },
      (failure: unknown) => {
        if (!gone) {
          setError(errorText(failure));
        }
      },
    );
    return () => {
      gone = true;
      if (objectUrl !== null) {
        URL.revokeObjectURL(objectUrl);
      }
    };
  }, [attachmentId]);
  return { url, error, setError };
}

interface RunningResize {
  startX: number;
  frameWidth: number;
  containerWidth: number;
  sign: -1 | 1;
  value: number;
  pointerId: number;
  handle: HTMLElement;
}

function releaseHandle(resize: RunningResize): void {
  if (resize.handle.hasPointerCapture?.(resize.pointerId)) {
    resize.handle.releasePointerCapture(resize.pointerId);
  }
}

function ImageView({ editor, node, getPos }: ReactNodeViewProps) {
  const editable = useEditable(editor);
  const name = textAttr(node.attrs.name);
  const { url, error, setError } = usePicture(textAttr(node.attrs.attachmentId));
  const [busy, setBusy] = useState(false);
  const [live, setLive] = useState<number | null>(null);
  const resize = useRef<RunningResize | null>(null);
  const figure = useRef<HTMLElement>(null);

  const stored = clampWidthPercent(node.attrs.widthPercent);
  const layout = imageLayoutOf(node.attrs.layout);
  const resizing = live !== null;
  const shownWidth = live ?? stored;
  // A "block" picture being resized is shown floated, as it will be stored.
  const shownLayout = resizing && layout === "block" ? "left" : layout;

  useLayoutEffect(() => {
    const outer = outerElement(figure.current);
    if (!outer || editor.isDestroyed) {
      return;
    }
    const apply = () => {
      if (!editor.isDestroyed) {
        applyImageLayout(outer, shownWidth, shownLayout, editorWidth(editor));
      }
    };
    apply();
    if (typeof ResizeObserver !== "function") {
      return;
    }
    const observer = new ResizeObserver(apply);
    observer.observe(editor.view.dom);
    return () => observer.disconnect();
  }, [editor, shownWidth, shownLayout]);

  const cancelResize = () => {
    const running = resize.current;
    resize.current = null;
    if (running) {
      releaseHandle(running);
    }
    setLive(null);
  };

  // A window blur, Escape or any change of the document ends a resize without committing it.
  useEffect(() => {
    if (!resizing) {
      return;
    }
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.preventDefault();
        event.stopPropagation();
        cancelResize();
      }
    };
    const onTransaction = ({ transaction }: { transaction: { docChanged: boolean } }) => {
      if (transaction.docChanged) {
        cancelResize();
      }
    };
    window.addEventListener("blur", cancelResize);
    window.addEventListener("keydown", onKeyDown, true);
    editor.on("transaction", onTransaction);
    return () => {
      window.removeEventListener("blur", cancelResize);
      window.removeEventListener("keydown", onKeyDown, true);
      editor.off("transaction", onTransaction);
    };
  }, [resizing, editor]);

  useEffect(() => {
    if (!editable) {
      cancelResize();
    }
  }, [editable]);

  const startResize = (sign: -1 | 1) => (event: ReactPointerEvent<HTMLDivElement>) => {
    const outer = outerElement(figure.current);
    if (event.button !== 0 || editor.isDestroyed || !editor.isEditable || !outer) {
      return;
    }
    event.preventDefault();
    event.stopPropagation();
    const handle = event.currentTarget;
    resize.current = {
      startX: event.clientX,
      frameWidth: outer.getBoundingClientRect().width,
      containerWidth: outer.parentElement?.getBoundingClientRect().width ?? 0,
      sign,
      value: stored,
      pointerId: event.pointerId,
      handle,
    };
    handle.setPointerCapture?.(event.pointerId);
    setLive(stored);
  };

  const moveResize = (event: ReactPointerEvent<HTMLDivElement>) => {
    const running = resize.current;
    if (!running || event.pointerId !== running.pointerId) {
      return;
    }
    const pixels = running.frameWidth + (event.clientX - running.startX) * running.sign;
    running.value = clampResizeWidth((pixels / Math.max(1, running.containerWidth)) * 100, editorWidth(editor));
    setLive(running.value);
  };

  const endResize = (event: ReactPointerEvent<HTMLDivElement>) => {
    const running = resize.current;
    if (!running || event.pointerId !== running.pointerId) {
      return;
    }
    resize.current = null;
    releaseHandle(running);
    setLive(null);
    commitImageWidth(editor, getPos(), running.value);
    if (!editor.isDestroyed) {
      editor.view.focus();
    }
  };

  const stopResize = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (resize.current && event.pointerId === resize.current.pointerId) {
      cancelResize();
    }
  };

  const resizeByKey = (event: ReactKeyboardEvent<HTMLDivElement>) => {
    const widthFor: Record<string, () => number> = {
      ArrowLeft: () => stored - 5,
      ArrowRight: () => stored + 5,
      Home: () => minimumWidthPercent(editorWidth(editor)),
      End: () => 100,
    };
    const undoKey = (event.ctrlKey || event.metaKey) && event.code === "KeyZ";
    if (!(event.key in widthFor) && !undoKey) {
      return;
    }
    event.preventDefault();
    event.stopPropagation();
    if (undoKey) {
      if (event.shiftKey) {
        editor.commands.redo();
      } else {
        editor.commands.undo();
      }
      return;
    }
    commitImageWidth(editor, getPos(), widthFor[event.key]());
  };

  const replace = async () => {
    setBusy(true);
    try {
      const answer = await sendRequest("addAttachment");
      if (!answer || editor.isDestroyed) {
        return;
      }
      if (!isImageMime(answer.mime)) {
        setError(uiTexts.chooseImage);
        return;
      }
      replaceImageSource(editor, getPos(), answer);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(false);
    }
  };

  const shown = url !== null && error === null;
  // A focusable element with the slider's role, not a button: with a button
  // here, WebKitGTK's web process aborted once a screen reader had read the
  // page and the picture's menu was then used.
  const handle = (side: "left" | "right") => (
    <div
      tabIndex={0}
      className={`image-resize-handle ${side}`}
      role="slider"
      aria-label={side === "left" ? uiTexts.imageResizeLeft : uiTexts.imageResizeRight}
      aria-valuemin={minimumWidthPercent(editor.isDestroyed ? 0 : editorWidth(editor))}
      aria-valuemax={100}
      aria-valuenow={shownWidth}
      aria-valuetext={`${shownWidth}%`}
      title={uiTexts.imageResizeHint}
      onPointerDown={startResize(side === "left" ? -1 : 1)}
      onPointerMove={moveResize}
      onPointerUp={endResize}
      onPointerCancel={stopResize}
      onLostPointerCapture={() => {
        resize.current = null;
        setLive(null);
      }}
      onKeyDown={resizeByKey}
    />
  );

  return (
    <figure ref={figure}>
      <div className="image-frame">
        {shown ? (
          <img
            src={url}
            alt={name}
            draggable={false}
            title={uiTexts.imageDragHint}
            onError={() => setError(uiTexts.imageDecodeError)}
          />
        ) : (
          <div className="image-placeholder" role={error === null ? "status" : "alert"}>
            <ImagePlus size={24} aria-hidden="true" />
            <span>{error ?? uiTexts.loading}</span>
          </div>
        )}
        {/* Over the picture's corners, clear of the caption below it. */}
        {editable && shown && (
          <>
            {handle("left")}
            {handle("right")}
          </>
        )}
      </div>
      <figcaption>{name}</figcaption>
      {error !== null && editable && (
        <button type="button" className="image-repair" disabled={busy} onClick={() => void replace()}>
          {uiTexts.imageReplace}
        </button>
      )}
    </figure>
  );
}

function FileCard({ node }: ReactNodeViewProps) {
  const [error, setError] = useState<string | null>(null);
  const save = () => {
    setError(null);
    sendRequest("saveAttachment", { id: textAttr(node.attrs.attachmentId) }).catch((failure: unknown) =>
      setError(errorText(failure)),
    );
  };
  return (
    <div className="file-card">
      <File size={23} aria-hidden="true" />
      <div>
        <strong>{textAttr(node.attrs.name)}</strong>
        <small>{fileSizeLabel(node.attrs.size)}</small>
      </div>
      <button type="button" title={uiTexts.download} aria-label={uiTexts.download} onClick={save}>
        <Download size={17} aria-hidden="true" />
      </button>
      {error !== null && <small role="alert">{error}</small>}
    </div>
  );
}
