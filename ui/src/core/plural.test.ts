import { describe, expect, it } from "vitest";
import { countOf, wordForms } from "./plural";

describe("countOf", () => {
  it.each([
    [0, "0 слов"],
    [1, "1 слово"],
    [2, "2 слова"],
    [4, "4 слова"],
    [5, "5 слов"],
    [11, "11 слов"],
    [12, "12 слов"],
    [14, "14 слов"],
    [21, "21 слово"],
    [22, "22 слова"],
    [25, "25 слов"],
    [101, "101 слово"],
    [111, "111 слов"],
    [1002, "1002 слова"],
  ])("%i reads %s", (count, text) => {
    expect(countOf(count, wordForms)).toBe(text);
  });
});
