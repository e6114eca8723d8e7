// The user's own names, as any program may have them.
#pragma once

enum Status { Ok, Failed };

const char* statusName(Status status);
