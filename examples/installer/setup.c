/* The example installer that a self-extracting archive starts after extraction. It stands in
   for a real installer: it writes "installed.txt" beside itself, naming the folder it ran in,
   so that the demo can show that it ran. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

int main(void) {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(NULL, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return 1;
    char* slash = strrchr(path, '\\');
    if (slash == NULL) return 1;
    *slash = '\0';
    char report[MAX_PATH + 32];
    snprintf(report, sizeof report, "%s\\installed.txt", path);
    FILE* out = fopen(report, "w");
    if (out == NULL) return 1;
    fprintf(out, "example installer ran in %s\n", path);
    return fclose(out) == 0 ? 0 : 1;
}
