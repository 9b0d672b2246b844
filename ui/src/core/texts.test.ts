import { describe, expect, it } from "vitest";
import { editorTexts, journalTexts, pdfTexts, plannerSettingsTexts, plannerTexts, taskTexts, uiTexts } from "./texts";

// Every key the page uses, in the order texts.ts defines them.
const tableKeys = [
  "pdfDownload", "pdfSaved", "pdfCancelled", "pdfNativeOnly", "theme", "themeDetail", "themeDark",
  "themeLight", "highlight", "highlightHint", "highlightColors", "highlightLavender",
  "highlightYellow", "highlightGreen", "highlightPink", "highlightRemove", "keyboardGuide",
  "keyboardHide", "keyboardResize", "keyboardWidth", "keyboardWidthHint", "keyboardResizeHint",
  "keyboardRussian", "keyboardEnglish", "keyboardUnsupported", "keyboardUnavailable",
  "keyboardWaiting", "tagline", "journal", "all", "favorites", "trash", "search", "newEntry",
  "settings", "lock", "focus", "exitFocus", "collapse", "expand", "calendar", "clearDate",
  "untitled", "titlePlaceholder", "bodyPlaceholder", "taskBodyPlaceholder", "emptyTitle",
  "emptyBody", "emptySearch", "emptySearchBody", "emptyTrash", "emptyTrashBody", "emptyFavorites",
  "emptyFavoritesBody", "saved", "saving", "unsaved", "saveError", "draft", "delete",
  "restoreEntry", "export", "exportExplain", "exportConfirm", "cancel", "close", "retry", "more",
  "words", "private", "encrypted", "appearance", "opaque", "opaqueDetail", "security",
  "newPassword", "changePassword", "backup", "backupDetail", "restoreBackup", "restoreDetail",
  "backupDone", "passwordChanged", "restoreDone", "exportDone", "addFile", "download", "blockMenu",
  "text", "heading1", "heading2", "bullet", "ordered", "checklist", "checklistItem",
  "checklistEmptyItem", "quote", "divider", "table", "bold", "italic", "strike", "link",
  "idleLock", "idleLockDetail", "idleWindowsLock", "minutes", "never", "customTime", "idleMinutes",
  "saveSetting", "settingSaved", "imagePasting", "pasteImagesOnly", "openLink", "invalidLink",
  "linkPlaceholder", "apply", "undo", "moveUp", "moveDown", "drag", "addRow", "addColumn",
  "deleteTable", "welcomeTitle", "welcomeBody", "create", "unlock", "password", "passwordAgain",
  "passwordHint", "unlockTitle", "unlockBody", "recoveryKey", "recoveryTitle", "recoveryBody",
  "confirmKey", "confirmRecovery", "keyMissing", "mismatch", "browserTitle", "browserBody",
  "today", "footer", "backupFail", "trashBanner", "autosaveNote", "confirmRestore",
  "recoveryLabel", "loading", "imageReplace", "imageDragHint", "imageResizeLeft",
  "imageResizeRight", "imageResizeHint", "imageDecodeError", "chooseImage", "backups",
  "backupsSchedule", "startEyebrow", "startIntro", "noAccount", "mySpace", "sidebarNoteStart",
  "sidebarNoteEnd", "datePlaceholder", "calendarButton", "keyboardSpace", "keyboardRussianBadge",
  "continue",
];

describe("uiTexts", () => {
  it("has exactly the 171 keys of the table, in its order", () => {
    expect(tableKeys).toHaveLength(171);
    expect(Object.keys(uiTexts)).toEqual(tableKeys);
  });

  it("gives every key a non-empty text without placeholders or stray blanks", () => {
    for (const [key, text] of Object.entries(uiTexts)) {
      expect(text, key).not.toBe("");
      expect(text, key).toBe(text.trim());
      expect(text, key).not.toMatch(/[{}]|%s/);
    }
  });

  it.each([
    // Texts of this layer and the shell.
    ["browserTitle", "Ваш дневник живёт в приложении"],
    ["browserBody", "Для защищённого хранения откройте odl на компьютере."],
    ["footer", "Немного тишины. Немного ясности."],
    ["loading", "Открываем дневник…"],
    ["backupFail", "Не удалось создать автоматическую копию. Повторите в настройках."],
    ["idleMinutes", "Время в минутах (1–240)"],
    ["idleWindowsLock",
      "«Никогда» отключает только таймер. Ручная блокировка и блокировка вместе с сеансом системы сохраняются."],
    ["emptyFavorites", "Самое важное — рядом"],
    ["saveError", "Не сохранено · повторить"],
    ["minutes", "мин"],
    // Texts that the editor, keyboard guide, attachments, PDF and task dialog give.
    ["pdfCancelled", "Экспорт отменён или превышено время ожидания. Попробуйте ещё раз."],
    ["pdfNativeOnly", "Экспорт PDF доступен в установленном приложении odl."],
    ["highlightColors", "Цвет маркера"],
    ["table", "Таблица 3 × 3"],
    ["linkPlaceholder", "https://…"],
    ["invalidLink", "Введите корректную ссылку https://, http:// или mailto:"],
    ["pasteImagesOnly",
      "Из буфера можно вставить изображение. Другие файлы добавьте через «Фото или файл»."],
    ["keyboardResizeHint", "Потяните для изменения высоты · стрелки ↑/↓"],
    ["keyboardUnsupported",
      "Эта раскладка пока не поддерживается. Доступны русская ЙЦУКЕН и US QWERTY"],
    ["imageResizeHint", "Потяните угол; стрелки ← → меняют размер на 5%"],
    ["taskBodyPlaceholder", "О чём хочется написать?"],
    ["bodyPlaceholder", "Здесь будет ваш текст"],
    ["retry", "Повторить"],
  ] as const)("%s reads exactly as given", (key, text) => {
    expect(uiTexts[key]).toBe(text);
  });

  it("cannot be changed at run time", () => {
    expect(Object.isFrozen(uiTexts)).toBe(true);
  });
});

describe("the area tables", () => {
  const tables = { uiTexts, plannerTexts, pdfTexts, taskTexts, plannerSettingsTexts, editorTexts, journalTexts };

  it.each(Object.entries(tables))("%s is frozen and holds non-empty texts without placeholders", (_name, table) => {
    expect(Object.isFrozen(table)).toBe(true);
    for (const [key, text] of Object.entries(table)) {
      expect(text, key).not.toBe("");
      expect(text, key).toBe(text.trim());
      expect(text, key).not.toMatch(/[{}]|%s/);
    }
  });

  it.each([
    ["personalSpace", "ВАШЕ ЛИЧНОЕ ПРОСТРАНСТВО"],
    ["undoUnavailable", "Связь уже изменилась. Отмена недоступна."],
    ["taskNotDone", "Не выполнена"],
  ] as const)("journalTexts.%s reads exactly as given", (key, text) => {
    expect(journalTexts[key]).toBe(text);
  });

  it("gives a text of the shell's and the board's tables one key", () => {
    const seen = new Map<string, string>();
    for (const [name, table] of Object.entries({ uiTexts, plannerTexts })) {
      for (const [key, text] of Object.entries(table)) {
        expect(seen.get(text), `${name}.${key}`).toBeUndefined();
        seen.set(text, `${name}.${key}`);
      }
    }
  });

  it("gives a text of the area tables one key, and none that the shell's or the board's table holds", () => {
    const shared = new Set<string>([...Object.values(uiTexts), ...Object.values(plannerTexts)]);
    const seen = new Map<string, string>();
    for (const [name, table] of Object.entries({ pdfTexts, taskTexts, plannerSettingsTexts, editorTexts, journalTexts })) {
      for (const [key, text] of Object.entries(table)) {
        expect(shared.has(text), `${name}.${key}`).toBe(false);
        expect(seen.get(text), `${name}.${key}`).toBeUndefined();
        seen.set(text, `${name}.${key}`);
      }
    }
  });
});
