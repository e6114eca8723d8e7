// Who the updater asks for: the game's product id at the version-check
// service and its name at the availability service.
#pragma once

constexpr int ProductId = 12123;
constexpr const char* GameName = "didizov";
