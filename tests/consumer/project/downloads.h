#pragma once

// Runs the downloads against the servers at `baseUrl` (http://127.0.0.1:PORT)
// and returns the number of failed checks.
int checkDownloads(const char* baseUrl);
