// The updater's texts in five languages, Windows-1252 bytes, indexed by
// MessageId, and the choice of the table at start.
#pragma once

#include "updater/updater_state.h"

extern const MessageTable englishMessages;
extern const MessageTable frenchMessages;
extern const MessageTable germanMessages;
extern const MessageTable italianMessages;
extern const MessageTable spanishMessages;

// Sets updaterState.messages from the first byte of the file "Language" in
// the current directory: F, G, I or S (either case) choose French, German,
// Italian or Spanish; anything else, an empty or missing file, English.
void chooseLanguage();

// The current table's text.
const char* message(MessageId id);
