#pragma once
// Everything the site says, in Japanese and English. Names in braces ({place}) are filled by the
// pages; the texts marked HTML are the site's own markup and go out unescaped.

#include <string_view>

namespace zev::rankd {

enum class Language { JAPANESE, ENGLISH };

struct Texts {
  const char* code;  // the page's lang attribute and the cookie value
  const char* siteTitle;
  const char* navHome;
  const char* navTable;
  const char* navEnter;
  const char* switchLabel;  // "Language" before the switch
  const char* footer;

  const char* homeHeading;
  const char* homeIntro;  // HTML
  const char* homeHowHeading;
  const char* homeSteps[3];  // HTML
  const char* homeLinksHeading;

  const char* enterHeading;
  const char* passwordLabel;
  const char* passwordHint;
  const char* checkButton;
  const char* recordHeading;
  const char* characterLabel;
  const char* levelLabel;
  const char* scoreLabel;
  const char* recordLabel;
  const char* hiddenMark;  // after 枢 in the level column
  const char* nameLabel;
  const char* nameHint;
  const char* enterButton;

  const char* notAPassword;
  const char* doesNotDecode;
  const char* notAGameRecord;
  const char* passwordYouSent;
  const char* nameEmpty;
  const char* nameTooLong;
  const char* nameControl;
  const char* nameNotUtf8;
  const char* nameDirection;
  const char* nameInvisible;
  const char* formExpired;
  const char* storedHeading;
  const char* storedText;   // {place}
  const char* alreadyHeading;
  const char* alreadyText;  // {name}, {date}, {place}
  const char* seeInTable;

  const char* tableHeading;
  const char* columnPlace;
  const char* columnName;
  const char* columnCharacter;
  const char* columnLevel;
  const char* columnScore;
  const char* columnEntered;
  const char* filterCharacter;
  const char* filterMode;
  const char* filterAll;
  const char* filterNormal;
  const char* filterHidden;
  const char* filterButton;
  const char* noRows;
  const char* rowsShown;  // {first}, {last}, {total}
  const char* previous;
  const char* next;

  const char* notFoundHeading;
  const char* notFoundText;
  const char* tooManyHeading;
  const char* tooManyText;
  const char* tooLargeHeading;
  const char* tooLargeText;
  const char* badRequestHeading;
  const char* unavailableHeading;
  const char* unavailableText;
  const char* errorHeading;
};

const Texts& textsFor(Language language);

// The language of a page: the "lang" cookie when it names one, else the first of Japanese and
// English in the browser's Accept-Language by preference, else Japanese, the game's own.
Language chooseLanguage(std::string_view cookieValue, std::string_view acceptLanguage);

// "ja" or "en"; false for anything else.
bool languageFromCode(std::string_view code, Language& out);

}  // namespace zev::rankd
