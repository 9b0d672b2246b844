// Pictures pasted into the text. A paste that carries files imports them when
// they are all pictures, at most `maxPastedImages`, and otherwise says why
// not; while read-only it is consumed and does nothing. In the application a
// paste with neither text nor HTML, or a Ctrl+V whose paste event does not
// come within `clipboardFileDelay` ms, asks the back end for copied image
// files instead, since the engine hands over no copied files of its own.
import { Extension } from "@tiptap/core";
import { Plugin, PluginKey } from "@tiptap/pm/state";
import { inApp } from "../core/bridge";
import { editorTexts, uiTexts } from "../core/texts";
import { maxPastedImages, readClipboardImages } from "./attachments/imageImport";

/** How long a Ctrl+V waits for the paste event before it asks for copied image files. */
export const clipboardFileDelay = 80;

export interface ImagePasteOptions {
  /** Starts the import of the files once they are known. */
  start: (files: Promise<readonly Blob[]>) => void;
  reportError: (text: string) => void;
  /** In the application, where the back end can read copied files. */
  inApp: boolean;
  readClipboard: () => Promise<readonly Blob[]>;
}

function wait(milliseconds: number): Promise<void> {
  return new Promise((resolve) => window.setTimeout(resolve, milliseconds));
}

export const ImagePaste = Extension.create<ImagePasteOptions>({
  name: "imagePaste",
  priority: 1000,

  addOptions() {
    return { start: () => undefined, reportError: () => undefined, inApp, readClipboard: readClipboardImages };
  },

  addProseMirrorPlugins() {
    const options = this.options;
    let pastes = 0;
    return [
      new Plugin({
        key: new PluginKey("imagePaste"),
        props: {
          handleKeyDown(view, event) {
            if (event.code !== "KeyV" || !event.ctrlKey || event.shiftKey || !options.inApp || !view.editable) return false;
            const pastesBefore = pastes;
            options.start(
              (async () => {
                await wait(clipboardFileDelay);
                if (pastes !== pastesBefore) return [];
                const images = await options.readClipboard();
                return pastes === pastesBefore ? images : [];
              })(),
            );
            return false;
          },
          handleDOMEvents: {
            paste(view, event) {
              pastes += 1;
              const data = event.clipboardData;
              const files = data ? Array.from(data.files) : [];
              if (files.length > 0) {
                event.preventDefault();
                if (!view.editable) return true;
                if (files.some((file) => !file.type.startsWith("image/"))) {
                  options.reportError(uiTexts.pasteImagesOnly);
                } else if (files.length > maxPastedImages) {
                  options.reportError(editorTexts.tooManyImages);
                } else {
                  options.start(Promise.resolve(files));
                }
                return true;
              }
              const types = data ? Array.from(data.types) : [];
              if (options.inApp && view.editable && !types.includes("text/plain") && !types.includes("text/html")) {
                event.preventDefault();
                options.start(options.readClipboard());
                return true;
              }
              return false;
            },
          },
        },
      }),
    ];
  },
});
