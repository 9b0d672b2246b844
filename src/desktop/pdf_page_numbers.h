// Page numbers stamped onto a printed PDF.
//
// The web engine prints no page margin boxes, so the number that the print
// style sheet places at the bottom centre of every page is added here: the
// page's position in the document, in Helvetica (one of the standard PDF
// fonts, which every reader has; its digits are all 0.556 em wide, so the
// text is centred exactly) at 8 points in #686975, its baseline 22.6 points
// above the bottom edge, in the middle of the 18 mm margin. The content of
// each page is wrapped in q/Q first, so whatever graphics state it leaves
// does not move or colour the number.
#pragma once

#include <cstdint>
#include <span>

#include "core/result.h"
#include "core/secret.h"

namespace odl::desktop {

// The document `pdf` with page numbers, written without object streams (so
// every page dictionary, with its /MediaBox, stays readable as text). A
// document that cannot be read without repairs fails with kIncompletePdfText.
Result<SecretBytes> stamp_page_numbers(std::span<const std::uint8_t> pdf);

}  // namespace odl::desktop
