/*
 * Pins down the texts, proposed names and filters of the file dialogs, and the rules by which a
 * page's name becomes a PDF file name. The dialog checks go through one comparing helper, the
 * naming rules through a table of inputs and results, and the length limit is tested with names
 * built in loops.
 */
#include "desktop/dialogs.h"

#include <gtest/gtest.h>

#include <regex>

namespace odl::desktop {
namespace {


struct Expected {
  DialogKind kind;
  std::string title;
  std::string default_name;
  std::vector<std::pair<std::string, std::vector<std::string>>> filters;
};

// The filter count is an ASSERT, which leaves this helper on a mismatch, so the loop below cannot
// index past the shorter list.
void expect_dialog(const DialogRequest& request, const Expected& expected) {
  EXPECT_EQ(request.kind, expected.kind) << expected.title;
  EXPECT_EQ(request.title, expected.title);
  EXPECT_EQ(request.default_name, expected.default_name) << expected.title;
  ASSERT_EQ(request.filters.size(), expected.filters.size()) << expected.title;
  for (std::size_t i = 0; i < request.filters.size(); ++i) {
    EXPECT_EQ(request.filters[i].name, expected.filters[i].first);
    EXPECT_EQ(request.filters[i].patterns, expected.filters[i].second);
  }
}

TEST(Dialogs, EachRequestGetsItsTitleNameAndFilter) {
  expect_dialog(add_attachment_dialog(),
                {DialogKind::open_file, "Добавить фото или файл · до 25 МБ", "", {}});
  expect_dialog(save_attachment_dialog("отчёт.docx"),
                {DialogKind::save_file, "Сохранить расшифрованное вложение", "отчёт.docx", {}});
  expect_dialog(backup_dialog("2024-03-09"),
                {DialogKind::save_file, "Зашифрованная резервная копия",
                 "odl-2024-03-09.odlbackup", {{"Копия odl.", {"odlbackup"}}}});
  expect_dialog(restore_dialog(), {DialogKind::open_file, "Восстановить зашифрованную копию", "",
                                   {{"Копия odl.", {"odlbackup"}}}});
  expect_dialog(export_dialog(),
                {DialogKind::pick_folder, "Папка для открытого HTML и вложений", "", {}});
  // The colon and the slash each become "_", while the space inside the name stays.
  expect_dialog(pdf_dialog("Запись: 1/2"), {DialogKind::save_file, "Сохранить PDF",
                                             "Запись_ 1_2.pdf", {{"PDF", {"pdf"}}}});
}

TEST(Dialogs, LocalDateHasTheDateShape) {
  // Only the shape is checked, since the value depends on the day of the run.
  EXPECT_TRUE(std::regex_match(local_date_today(), std::regex(R"(\d{4}-\d{2}-\d{2})")));
}

TEST(PdfFileName, FollowsTheNamingRules) {
  // Some literals are split after a hex escape because the escape would otherwise swallow a
  // following letter such as "b" as another digit. The last row ends in C2 A0, a no-break space
  // just above the control range, so it is trimmed and not replaced by "_".
  const std::pair<std::string, std::string> cases[] = {
      {"CON", "_CON.pdf"},
      {"lpt1.notes", "_lpt1.notes.pdf"},
      {"nul", "_nul.pdf"},
      {"Com9.x", "_Com9.x.pdf"},
      {"COM0", "COM0.pdf"},
      {"LPT10", "LPT10.pdf"},
      {"CONSOLE", "CONSOLE.pdf"},
      {"report.pdf", "report.pdf"},
      {"report.PDF", "report.PDF.pdf"},  // only a lower-case extension is removed
      {"a.pdf.pdf", "a.pdf.pdf"},
      {"a/b", "a_b.pdf"},
      {"a<b>c:d\"e\\f|g?h*i", "a_b_c_d_e_f_g_h_i.pdf"},
      {"a\x01" "b\x7F" "c\xC2\x85" "d\xC2\x9F" "e", "a_b_c_d_e.pdf"},
      {"\tname", "_name.pdf"},  // a control character is replaced before trimming
      {"   ", "Документ.pdf"},
      {"", "Документ.pdf"},
      {"...", "Документ.pdf"},
      {".pdf", "Документ.pdf"},
      {"name.", "name.pdf"},
      {"name. . ", "name.pdf"},
      {"\xE3\x80\x80 Дневник \xC2\xA0", "Дневник.pdf"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(pdf_file_name(name), expected) << name;
}

// In the last check the cut keeps 119 letters and one space, and trimming then removes that space.
TEST(PdfFileName, KeepsTheFirst120Characters) {
  std::string long_name;
  // This letter takes two bytes in UTF-8, so a limit counted in bytes would keep only 60 of them.
  for (int i = 0; i < 130; ++i) long_name += "я";
  std::string kept;
  for (int i = 0; i < 120; ++i) kept += "я";
  EXPECT_EQ(sanitize_pdf_file_name(long_name), kept);
  EXPECT_EQ(pdf_file_name(long_name), kept + ".pdf");
  // The cut comes before trimming: trailing spaces after it are removed.
  EXPECT_EQ(pdf_file_name(std::string(119, 'x') + "  tail"), std::string(119, 'x') + ".pdf");
}

}  // namespace
}  // namespace odl::desktop
