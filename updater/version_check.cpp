#include "updater/update_steps.h"

#include "core/file.h"
#include "core/text.h"
#include "patch_query/patch_query.h"
#include "updater/game_files.h"
#include "updater/product.h"
#include "updater/service_endpoints.h"
#include "updater/time_limits.h"
#include "updater/updater_state.h"

#include <cstdlib>
#include <cstring>

using namespace orvan;

namespace {

constexpr int VersionRecordSize = 5;
constexpr int LowestVersion = 10;
constexpr int HighestVersion = 999;

} // namespace

int readVersionAndQuery()
{
    updaterState.step = Finished;
    FILE* file = openFile(VersionFile, "rb");
    if (!file)
        return -1;
    // 'V', three digits, the distribution letter; anything after is ignored.
    char record[VersionRecordSize];
    size_t items = fread(record, VersionRecordSize, 1, file);
    fclose(file);
    if (items != 1)
        return -1;
    signed char letter = static_cast<signed char>(record[4]);
    record[4] = '\0'; // bytes 0..3 are the version unique id sent along
    int number = atoi(record + 1);
    if (record[0] != 'V' || number < LowestVersion || number > HighestVersion || letter < 'A' || letter > 'J' ||
        number == updaterState.lastVersion)
        return -1;

    updaterState.lastVersion = number;
    updaterState.queryAnswered = 0;
    const char* serviceUrl = serviceEndpoints().versionCheckUrl;
    startProgressWatch();
    if (startPatchQuery(serviceUrl, ProductId, record, letter - 'A', onPatchQueryAnswer, 0, nullptr) == 1)
        updaterState.step = AwaitPatchQuery;
    return 0;
}

void onPatchQueryAnswer(int available, int mandatory, const char*, int, const char* downloadUrl, void*)
{
    updaterState.queryAnswered = 1;
    updaterState.patchAvailable = available == 1;
    updaterState.mandatoryPending = mandatory == 1;
    // A URL cut to fit would name another file, which would then be run as
    // the patch: keep none, so that the download cannot start.
    if (strlen(downloadUrl) < sizeof updaterState.downloadUrl)
        copyBounded(updaterState.downloadUrl, downloadUrl, sizeof updaterState.downloadUrl);
    else
        updaterState.downloadUrl[0] = '\0';
}
