// Attachments as the back end answers them, and the bytes that travel as
// Base64 text.
import type { Attachment } from "../../core/records";

export function isImageMime(mime: unknown): boolean {
  return typeof mime === "string" && mime.startsWith("image/");
}

/** The node attributes an attachment record gives. */
export function attachmentAttrs(record: Attachment): Record<string, unknown> {
  return { attachmentId: record.id, name: record.name, size: record.size, mime: record.mime };
}

function base64ToBytes(data: string): Uint8Array {
  const text = atob(data);
  const bytes = new Uint8Array(text.length);
  for (let index = 0; index < text.length; index += 1) {
    bytes[index] = text.charCodeAt(index);
  }
  return bytes;
}

/** A blob of the decoded bytes; the decoded copy is overwritten with zeros once the blob holds it. */
export function blobFromBase64(data: string, mime: string): Blob {
  const bytes = base64ToBytes(data);
  try {
    return new Blob([bytes as BlobPart], { type: mime });
  } finally {
    bytes.fill(0);
  }
}
