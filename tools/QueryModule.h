#pragma once

// The part of sorvinda-query that needs ICU (name, search, check) or libzip (import, update),
// built as a library of its own that the tool loads only for those verbs, so every other verb
// starts without them. The tool and the library each carry their own C++ runtime: only plain C
// types cross between them, and memory is freed on the side that allocated it.
#include <stddef.h>

#define SORVINDA_QUERY_MODULE_FILE "sorvinda-query-more.so"
// Raised whenever a function below changes, so a stale library is refused, not misused.
#define SORVINDA_QUERY_MODULE_INTERFACE 4

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SorvindaPlaceIndex SorvindaPlaceIndex;

// What a name query gave.
enum SorvindaQueryStatus {
    SORVINDA_QUERY_ANSWERED = 0,  // `bytes` hold the Ansi result
    SORVINDA_QUERY_BAD = 1,       // `bytes` hold the reason, UTF-8
    SORVINDA_QUERY_FAILED = 2,    // `bytes` hold the reason, UTF-8
};

// Bytes handed out by the library; release them with sorvinda_bytes_free.
typedef struct SorvindaBytes {
    char* data;
    size_t size;
} SorvindaBytes;

typedef int (*SorvindaInterfaceFn)(void);
typedef void (*SorvindaBytesFreeFn)(SorvindaBytes* bytes);
// The index of both lists: the offices from the office list's Ansi text, the areas from the
// area list at `areaPath` (UTF-8), or none when there is no file there; read from the index saved
// beside the area list when it was made from these lists, else made and saved. An area list that
// is there but cannot be read gives the index of the offices alone, with `error` saying why.
// Null when no index can be made; `error` then holds why.
typedef SorvindaPlaceIndex* (*SorvindaPlaceIndexMakeFn)(const char* text, size_t size,
                                                        const char* areaPath, SorvindaBytes* error);
typedef void (*SorvindaPlaceIndexFreeFn)(SorvindaPlaceIndex* index);
// Runs a UTF-8 search over both lists, reading the query as an address too; gives a
// SorvindaQueryStatus and fills `bytes` (UTF-8). The index keeps what it made for the reading.
typedef int (*SorvindaPlaceQueryFn)(SorvindaPlaceIndex* index, const char* query, size_t size,
                                    SorvindaBytes* bytes);
// Runs a UTF-8 name query over the offices of the index; gives a SorvindaQueryStatus and fills
// `bytes` (the Ansi result when answered). The index keeps what it made for the offices.
typedef int (*SorvindaNameQueryFn)(SorvindaPlaceIndex* index, const char* query, size_t size,
                                   SorvindaBytes* bytes);
// Runs import, update or check (argv[0] is the verb) on the list of the program folder; prints to
// stdout and stderr itself and gives the exit code.
typedef int (*SorvindaListCommandFn)(const char* programFolder, int argc, const char* const* argv);

#ifdef __cplusplus
}
#endif
