// SQLite's memory, wiped when it is freed.
//
// Every block the library allocates (pages of plaintext, statements' texts
// and bindings, SQLCipher's key copies) is overwritten with zeros when it is
// freed or moved by a reallocation, at the price of a memset per block,
// rather than locking and unlocking each allocation in memory. The master key
// and the keys derived from it stay in libsodium's guarded memory.
#pragma once

namespace odl::db {

// Installs the wiping allocator for the whole process, once; the first
// connection opened calls it, before the library starts. True when the
// allocator is in place: false when the library had already started with
// its own (then every connection falls back on SQLCipher's own wiping).
bool install_wiping_memory();

}  // namespace odl::db
