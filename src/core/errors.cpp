/*
 * Builds each failure afresh, copying the fixed text into a string the result owns.
 */
#include "core/errors.h"

namespace odl {

Failure io_error() { return Failure{std::string(kIoText)}; }

Failure storage_error() { return Failure{std::string(kStorageText)}; }

Failure wrong_key_open_error() { return Failure{wrong_key_text()}; }

std::string wrong_key_text() { return std::string(kWrongKeyText); }

}  // namespace odl
