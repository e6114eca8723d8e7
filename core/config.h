// Build-wide platform facts. This and the platform files are the only places
// that ask which system they are built for.
#pragma once

#ifdef _WIN32
#define ORVAN_WINDOWS 1
// Thread entry points use the system's calling convention.
#define ORVAN_THREAD_CALL __stdcall
#define ORVAN_PATH_SEPARATOR '\\'
#define ORVAN_PATH_SEPARATOR_TEXT "\\"
#else
#define ORVAN_WINDOWS 0
#define ORVAN_THREAD_CALL
#define ORVAN_PATH_SEPARATOR '/'
#define ORVAN_PATH_SEPARATOR_TEXT "/"
#endif
