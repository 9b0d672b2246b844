// Pictures pasted or copied from the clipboard: each is decoded, checked
// against the limits, encoded again as PNG and stored with `addPastedImage`.
import type { Attachment } from "../../core/records";
import { sendRequest } from "../../core/request";
import { editorTexts } from "../../core/texts";
import { blobFromBase64 } from "./attachment";

/** 25 MiB, the largest picture before and after re-encoding. */
export const maxImageBytes = 26_214_400;
export const maxImagePixels = 16_000_000;
/** The most pictures one paste may carry. */
export const maxPastedImages = 8;

/** A decoded picture. */
export interface DecodedImage {
  width: number;
  height: number;
  close(): void;
}

/** Decoding and PNG encoding; the browser engine's by default. */
export interface ImageCodec {
  decode(file: Blob): Promise<DecodedImage>;
  /** Draws the picture on a canvas of its size and encodes it; the canvas is emptied afterwards. */
  encodePng(image: DecodedImage): Promise<Blob>;
}

function canvasPng(canvas: HTMLCanvasElement): Promise<Blob> {
  return new Promise((resolve, reject) => {
    canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error("PNG encoding failed"))), "image/png");
  });
}

export const browserCodec: ImageCodec = {
  decode: (file) => createImageBitmap(file),
  async encodePng(image) {
    const bitmap = image as ImageBitmap;
    // An off-screen canvas where the engine has one, else a detached canvas element.
    if (typeof OffscreenCanvas === "function") {
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      try {
        const context = canvas.getContext("2d");
        if (!context) {
          throw new Error("no 2d context");
        }
        context.drawImage(bitmap, 0, 0);
        return await canvas.convertToBlob({ type: "image/png" });
      } finally {
        canvas.width = 0;
        canvas.height = 0;
      }
    }
    const canvas = document.createElement("canvas");
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    try {
      const context = canvas.getContext("2d");
      if (!context) {
        throw new Error("no 2d context");
      }
      context.drawImage(bitmap, 0, 0);
      return await canvasPng(canvas);
    } finally {
      canvas.width = 0;
      canvas.height = 0;
    }
  },
};

function readAsDataUrl(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(blob);
  });
}

/**
 * Stores one pasted picture as a PNG attachment. `stillWanted` is asked just
 * before the upload: a closed or read-only editor cancels the import.
 */
export async function importPastedImage(
  file: Blob,
  stillWanted: () => boolean,
  codec: ImageCodec = browserCodec,
): Promise<Attachment> {
  if (file.size === 0 || file.size > maxImageBytes) {
    throw new Error(editorTexts.imageTooLarge);
  }
  let image: DecodedImage;
  try {
    image = await codec.decode(file);
  } catch {
    throw new Error(editorTexts.imageUndecodable);
  }
  let png: Blob;
  try {
    if (image.width * image.height > maxImagePixels) {
      throw new Error(editorTexts.imageTooManyPixels);
    }
    try {
      png = await codec.encodePng(image);
    } catch {
      throw new Error(editorTexts.imageUndecodable);
    }
  } finally {
    image.close();
  }
  if (png.size > maxImageBytes) {
    throw new Error(editorTexts.pngTooLarge);
  }
  let data: string;
  try {
    const url = await readAsDataUrl(png);
    data = url.slice(url.indexOf(",") + 1);
  } catch {
    throw new Error(editorTexts.imageUnreadable);
  }
  if (!stillWanted()) {
    throw new Error(editorTexts.pasteCancelled);
  }
  return sendRequest("addPastedImage", { data });
}

/** The pictures on the clipboard's file list, as blobs of their types. */
export async function readClipboardImages(): Promise<Blob[]> {
  const files = await sendRequest("clipboardImageFiles");
  return files.map((file) => blobFromBase64(file.data, file.mime));
}
