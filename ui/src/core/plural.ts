// A count before a word in Russian: the word's form follows the count
// (1 слово, 2 слова, 5 слов, 21 слово, 11 слов).
import { uiTexts } from "./texts";

/** The three forms of a word after a whole number. */
export interface PluralForms {
  readonly one: string;
  readonly few: string;
  readonly many: string;
}

// Made on first use, so that the page's start does not wait for it.
let rules: Intl.PluralRules | undefined;

/** The form of `forms` that stands after `count`. */
export function pluralForm(count: number, forms: PluralForms): string {
  rules ??= new Intl.PluralRules("ru");
  switch (rules.select(count)) {
    case "one":
      return forms.one;
    case "few":
      return forms.few;
    case "many":
      return forms.many;
    default:
      // Fractions: "1,5 слова".
      return forms.few;
  }
}

/** "`count` word", the word in its form for the count. */
export function countOf(count: number, forms: PluralForms): string {
  return `${count} ${pluralForm(count, forms)}`;
}

export const wordForms: PluralForms = { one: "слово", few: "слова", many: uiTexts.words };
