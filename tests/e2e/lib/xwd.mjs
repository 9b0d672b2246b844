// Reads the screen dumps of xwd (ZPixmap, 24 or 32 bits per pixel) and
// writes them as PNG for a person to look at.
import { deflateSync } from 'node:zlib';

const FIELDS = [
  'headerSize', 'fileVersion', 'pixmapFormat', 'pixmapDepth', 'width', 'height', 'xoffset',
  'byteOrder', 'bitmapUnit', 'bitmapBitOrder', 'bitmapPad', 'bitsPerPixel', 'bytesPerLine',
  'visualClass', 'redMask', 'greenMask', 'blueMask', 'bitsPerRgb', 'colormapEntries', 'ncolors',
];

const shiftOf = (mask) => {
  let shift = 0;
  while (mask && !(mask & 1)) { mask >>>= 1; shift += 1; }
  return shift;
};

export function parseXwd(buffer) {
  const header = {};
  FIELDS.forEach((name, i) => { header[name] = buffer.readUInt32BE(i * 4); });
  if (header.fileVersion !== 7 || header.pixmapFormat !== 2) throw new Error('not a ZPixmap xwd dump');
  if (header.bitsPerPixel !== 32 && header.bitsPerPixel !== 24) throw new Error('unsupported pixel size');
  const start = header.headerSize + header.ncolors * 12;
  const bytes = header.bitsPerPixel / 8;
  const little = header.byteOrder === 0;
  const masks = [header.redMask, header.greenMask, header.blueMask];
  const shifts = masks.map(shiftOf);
  const { width, height } = header;
  const pixel = (x, y) => {
    const at = start + y * header.bytesPerLine + x * bytes;
    let value = 0;
    for (let i = 0; i < bytes; i++) {
      const byte = buffer[at + (little ? i : bytes - 1 - i)];
      value += byte * 2 ** (8 * i);
    }
    return masks.map((mask, i) => Math.round((((value & mask) >>> shifts[i]) * 255) / (mask >>> shifts[i])));
  };
  return { width, height, pixel };
}

function crc32(data) {
  let crc = ~0;
  for (const byte of data) {
    crc ^= byte;
    for (let k = 0; k < 8; k++) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return ~crc >>> 0;
}

function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'ascii');
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}

export function toPng(image) {
  const raw = Buffer.alloc((image.width * 3 + 1) * image.height);
  for (let y = 0; y < image.height; y++) {
    const row = y * (image.width * 3 + 1);
    for (let x = 0; x < image.width; x++) {
      const [r, g, b] = image.pixel(x, y);
      raw[row + 1 + x * 3] = r;
      raw[row + 2 + x * 3] = g;
      raw[row + 3 + x * 3] = b;
    }
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(image.width, 0);
  ihdr.writeUInt32BE(image.height, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}
