/*
 * The updater's user texts are kept in five languages, one table each, and one table is chosen at
 * start. chooseLanguage points updaterState.messages at a table according to the first byte of the
 * file "Language". message() reads every text through that pointer, so the choice must be made
 * before any text is asked for. The dialog views and the download progress text take all their
 * words from here. Each table holds the same twelve texts in one shared order, because an entry is
 * found by its MessageId.
 */
#include "updater/messages.h"

#include "core/file.h"

using namespace orvan;

// The button captions (Yes, No, Cancel) are not here: they stay English in
// every language. "\x85" is the ellipsis, "\x92" the typographic apostrophe
// and "\xA0" the no-break space that French puts before ":" and "?".

const MessageTable englishMessages = {
    "Error Trying to Download The Patch",
    "Please run the patch search program from the menu\nwhen you are wanting to update Orvan.",
    "Error Trying to Apply The Patch",
    "Error Downloading The Patch",
    "Loading\x85",
    "received bytes:",
    "\nChecking for updates...",
    "A new patch is available for Orvan,\nWould you like to install it now ?",
    "A mandatory patch is available for Orvan.\nIf you don't install the patch\nyou wont be able to play.\nWould you like to install it now ?",
    "\nPatching\x85",
    "Error While Trying to detect\nPatch availability.",
    "No Patch Found.",
};

// Some strings are split right after a \x escape when the next letter is a hexadecimal digit such
// as c, e or b. Without the split, the escape would absorb that letter into its value.
const MessageTable frenchMessages = {
    "Une erreur est survenue pendant la tentative de t\xE9l\xE9" "chargement du patch",
    "Ex\xE9" "cute le programme de recherche de patchs depuis le menu\nsi tu souhaites mettre \xE0 jour Orvan.",
    "Une erreur est survenue pendant la tentative d'ex\xE9" "cution du patch",
    "Une erreur est survenue pendant le t\xE9l\xE9" "chargement du patch",
    "Chargement en cours...",
    "Bytes en cours de r\xE9" "ception\xA0:",
    "\nV\xE9rification des mises \xE0 jour...",
    "Un nouveau patch est disponible pour Orvan.\nVeux-tu l'installer maintenant\xA0?",
    "Un patch obligatoire est disponible pour Orvan.\nSi tu n'installes pas le patch, tu ne pourras pas jouer.\nVeux-tu l'installer maintenant\xA0?",
    "\nPatch en cours d'ex\xE9" "cution...",
    "Une erreur est survenue pendant la tentative\nde recherche de patchs disponibles.",
    "Aucun patch trouv\xE9.",
};

// This table keeps the English order; if an entry moved, message() would show the wrong text for
// that id.
const MessageTable germanMessages = {
    "Fehler beim Patch-Download",
    "F\xFChre das Patch-Suchprogramm \xFC" "ber das Men\xFC aus,\nwenn du Orvan aktualisieren m\xF6" "chtest.",
    "Patch-Anwendungsfehler",
    "Patch-Download-Fehler",
    "Ladevorgang...",
    "Empfangene Bytes:",
    "\nAktualisierungen werden gesucht...",
    "Ein neuer Patch f\xFCr Orvan ist verf\xFCgbar.\nM\xF6" "chtest du ihn jetzt installieren?",
    "Ein erforderlicher Patch f\xFCr Orvan ist verf\xFCgbar.\nWenn du diesen Patch nicht installierst,\nwirst du nicht mehr spielen k\xF6nnen.\nM\xF6" "chtest du ihn jetzt installieren?",
    "\nPatch-Vorgang...",
    "Fehler beim Erfassen der\nPatch-Verf\xFCgbarkeit.",
    "Kein Patch gefunden.",
};

const MessageTable italianMessages = {
    "Errore nello scaricamento dell'aggiornamento",
    "Attiva la ricerca degli aggiornamenti quando desideri aggiornare Orvan. ",
    "Errore di installazione degli aggiornamenti",
    "Errore nello scaricamento dell'aggiornamento",
    "Caricamento\x85",
    "bytes ricevuti:",
    "\nControllo aggiornamenti...",
    "Un nuovo aggiornamento e\x92 disponibile per Orvan,\nDesideri installarlo ora ?",
    "E\x92 necessario un aggiornamento per Orvan.\nSe non installli questo aggiornamento\nnon sarai piu\x92 in grado di giocare.\nDesideri installarlo ora ?",
    "\nProgramma in aggiornamento...",
    "Errore nella ricerca di\nnuovi aggiornamenti.",
    "Nessun aggiornamento trovato",
};

const MessageTable spanishMessages = {
    "Error al descargar el parche",
    "Ejecuta el programa de b\xFAsqueda del parche desde el men\xFA\nsi quieres actualizar Orvan.",
    "Error al aplicar el parche",
    "Error al descargar el parche",
    "Cargando...",
    "Bytes recibidos:",
    "\nBuscando actualizaciones...",
    "Hay un nuevo parche disponible para Orvan,\n\xBFquieres instalarlo?",
    "Est\xE1 disponible un parche obligatorio para Orvan.\nSi no lo instalas, no podr\xE1s jugar.\n\xBFQuieres instalarlo ahora?",
    "\nAplicando parche...",
    "Error al comprobar la\ndisponibilidad del parche.",
    "No se ha encontrado ning\xFAn parche.",
};

void chooseLanguage()
{
    updaterState.messages = &englishMessages;
    FILE* file = openFile("Language", "rb");
    if (!file)
        return;
    // Only the first byte counts: "F", "fr" and "French" all pick French. The file is closed
    // before the switch, so no branch leaves it open.
    int first = fgetc(file);
    fclose(file);
    switch (first) {
    case 'F':
    case 'f':
        updaterState.messages = &frenchMessages;
        break;
    case 'G':
    case 'g':
        updaterState.messages = &germanMessages;
        break;
    case 'I':
    case 'i':
        updaterState.messages = &italianMessages;
        break;
    case 'S':
    case 's':
        updaterState.messages = &spanishMessages;
        break;
    default:
        break;
    }
}

// id is used directly as an index, and updaterState.messages is dereferenced without a check. So
// chooseLanguage must have run first, and id must be one of the twelve entries.
const char* message(MessageId id)
{
    return (*updaterState.messages)[id];
}
