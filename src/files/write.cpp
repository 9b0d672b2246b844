/*
 * Works in a temporary file and returns at the first failing step; the move over the target comes
 * last, so it exposes bytes already synced.
 */
#include "files/write.h"

#include <string>

#include "core/errors.h"
#include "files/layout.h"
#include "files/temp.h"

namespace odl::files {

Status write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
  ODL_ASSIGN_OR_RETURN(std::filesystem::path folder, parent_folder(path));
  // The same folder keeps the final rename within one file system.
  ODL_ASSIGN_OR_RETURN(TempFile temp, map_temp_file_error(TempFile::create_in(folder)));
  ODL_TRY(map_io_unit_error(temp.write_all(bytes)));
  ODL_TRY(map_io_unit_error(temp.sync()));
  if (!temp.persist(path).ok()) return fail(kFinishWriteText);
  return ok_status();
}

}  // namespace odl::files
