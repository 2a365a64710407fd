/*
 * Host services of the modelling kernel: session start and stop, memory,
 * files and rollback deltas. The kernel calls these functions; the
 * application only hands their addresses to the kernel.
 *
 * Contract common to every function
 * ---------------------------------
 * - One thread at a time. The session state (start count, open files, shared
 *   text buffer, delta store) is process-wide and shared by every kernel
 *   session in the process.
 * - Nothing is thrown. Every failure, also exhaustion of memory, is a status.
 * - The F* and GO* functions take every argument by pointer; the last one is
 *   the status out-parameter (0 success, else a code below). Every pointer
 *   must be valid unless its description allows null.
 * - UCOPRD, UCOPWR and the FRU_* functions take values and return their
 *   status.
 * - A session is started while more FSTART than FSTOP calls have been made.
 *   Every file and memory function except UCOPRD and UCOPWR reports 99
 *   outside a session.
 * - KTWI_LastFileError (ktwi.h) gives the operating system's reason for the
 *   last file or memory function that failed.
 *
 * Status codes of the file and memory functions
 * ---------------------------------------------
 *    0  success
 *    1  invalid file name: over 1024 characters, a leading space, or a
 *       character outside 0x20 to 0x7E (also a key length below 0 or above
 *       1024)
 *    2  file not found under any name tried
 *    3  file cannot be created
 *    4  end of file with nothing read (also while skipping a header)
 *   10  32 files already open; rollback or wide-named file cannot be
 *       created; the rollback file is held by another opener; no memory
 *       for the open-file record
 *   12  write failed (also every write after a failed one; header text
 *       that a reader would not skip exactly)
 *   13  read error with nothing read
 *   14  close failed, file cannot be deleted, a file to keep could not be
 *       synced to the device or renamed over its target (or its directory
 *       synced after the rename) or had a failed write, unknown stream at
 *       close; FSTOP: an unfinished save discarded
 *   15  no memory (FMALLO)
 *   99  session not started; wrong guise or access mode; unknown stream;
 *       negative length; seek failed; no memory for the shared text buffer
 *       or for a text file's read-ahead
 *
 * Status codes of the delta functions
 * -----------------------------------
 *    0  success
 *  565  key 0, above the slot count or of an empty slot; store not set up;
 *       the delta in the wrong state for the call
 *  901  no memory, or store not set up (open for write)
 * 1082  read beyond the bytes written into the delta
 *
 * Files
 * -----
 * Guise codes: 1 rollback, 2 snapshot, 3 journal, 4 transmit, 5 transmit
 * without a header word, 6 schema, 8 transmit_partition, 9 transmit_deltas,
 * 10 debug_report (XML), 11 mesh. Format codes: 1 binary, 2 text.
 * An open file is named by its stream number, 1 to 32; the lowest free number
 * is given to each newly opened file. Every file opened for writing begins
 * with the kernel's text header (guise 10: with the XML declaration
 * "<?xml version="1.0" ?>" instead); a reader asked to skip the header starts
 * just after it, or at byte 0 of a file without one.
 *
 * Durable replace. FFOPWR and UCOPWR write every guise but 3 (journal) and
 * 10 (debug report) to a staging file in the target's directory, named after
 * the target followed by ".~ktwi", 16 random hexadecimal digits and the
 * character 0x7F (no key can give such a name: names built from keys hold
 * only the characters 0x20 to 0x7E; UCOPWR refuses a 16-bit name whose last
 * component ends so, with 10); where the target's last component leaves no
 * room for that within one 255-character component, the staging file is
 * named by the suffix alone. It is created exclusively (O_EXCL, CREATE_NEW; a
 * name that is taken is passed over for a new random one), so that no two
 * streams or processes ever share one, on any file system, and held by its
 * writer (POSIX: an exclusive flock; Windows: an exclusive byte-range lock)
 * from its creation until after it has been renamed over the target. The
 * target is untouched until FFCLOS keeps the file. Any failure on the way
 * leaves the target exactly as it was (or absent, if it was) and no staging
 * file.
 *
 * Once reported, saved. A keeping FFCLOS reports 0 only when the file is on
 * the device under the target's name:
 * - POSIX: fsync of the staging file, its stream closed (a second descriptor
 *   keeps it held), rename over the target, fsync of the directory (a file
 *   system that cannot sync a directory, EINVAL, counts as done). A failure
 *   of the last reports 14 with the new file in place.
 * - Windows: _commit (FlushFileBuffers) of the staging file, its stream
 *   closed (a duplicated handle keeps it held), a rename by handle with
 *   replacement (with POSIX semantics where a reader holds the target open),
 *   then FlushFileBuffers of the renamed file, which on NTFS commits the
 *   volume's metadata log and with it the rename; no stronger form is
 *   documented. The rename is tried again for 0.3 s while another process's
 *   open of the target stands in the way.
 * A crash or power loss at any moment leaves the old version or the whole new
 * one. The syncs are per save, not per write.
 *
 * Other writers. A file is known by what it is (device and inode; volume
 * serial number and file index) and by the locks its writers hold, never by
 * how its name is spelled. Every writer first creates its staging file, then
 * looks for the target's other writers, then at the target:
 * - Crash leftovers: the target's staging files that no writer holds (left by
 *   a save that crashed, in any process) are removed. Only regular files are
 *   looked at: an entry's type is checked without opening it, it is opened
 *   without following a link or waiting, and removed only when what was
 *   opened is what was checked and its name still stands for it. On Windows
 *   the target's part of the name follows the case rule. A live save's file
 *   is held and stays; where the file system has no locks (some network
 *   shares: flock gives ENOLCK or EOPNOTSUPP) no staging file can be told
 *   from a live one, and leftovers stay until removed by hand.
 * - A journal, debug report or the rollback file holds an exclusive in-place
 *   lock on its file while it is open (POSIX: an open-file-description lock;
 *   Windows: a second byte-range lock). A second journal or debug report of
 *   that file, by any spelling of its name and from any process, and a staged
 *   save of it, are refused (FFOPWR 3, UCOPWR 10); so is a journal or debug
 *   report while another writer's staging file of its target is live, and a
 *   staged save while a journal of its target is being placed. Within one
 *   process a file written in place is also found by its identity, so that
 *   this holds where the file system has no locks.
 *
 * Journals and debug reports are written to a staging file only until their
 * header (or XML declaration) is written: it is then synced, renamed over
 * the target and the directory synced, and the stream goes on writing that
 * file in place, flushed at every write and synced at a keeping FFCLOS.
 * A header that cannot be written leaves an existing file of that name as it
 * was.
 *
 * The rollback file is held in place while open: a second opener, in this
 * process or another (two kernel processes in one directory), is refused with
 * 10, and the file of the first is neither truncated, read nor removed. It is
 * scratch data: left to the stream's buffering, never flushed at a write nor
 * synced.
 *
 * Deletion. A file that FFCLOS deletes (the rollback file, a file written in
 * place closed with action 2) is removed only while its name still stands
 * for the file the stream wrote, compared while it is still held; a name
 * that stands for another file by then is left alone.
 *
 * A file replaced this way is a new file: a symbolic link at the target's
 * name is replaced, not followed, and the file's permissions are those of a
 * newly created file. Windows: every file is opened through CreateFile
 * sharing read, write and delete, so that a reader of this library never
 * stands in the way of a save that replaces its file.
 *
 * Only regular files are read: a directory, pipe or device under a name tried
 * is passed over. A name that exists and is not a regular file is not written
 * either.
 */
#ifndef KTWI_EXPORTS_PS_SERVICE_H
#define KTWI_EXPORTS_PS_SERVICE_H

#include "ps_export.h"

/* ---- Session, memory and stubs ------------------------------------------- */

/* Starts a kernel session, or enters the running one once more. The first
 * start of a session sets up the stream-number table; every start sets up
 * the delta store when it is not set up. Status: always 0. */
KTWI_API void FSTART(int* status);

/* Leaves the session. Releases the shared text buffer. The call that brings
 * the start count to 0 ends the session: it closes every file still open,
 * frees their stream numbers and tears the delta store down, discarding
 * every delta. An unfinished save (a staged file the kernel left open) is not
 * a save: it is discarded, its staging file removed and its target left as
 * it was. Every other file is kept as FFCLOS with the keep action keeps it:
 * journals and debug reports synced, the rollback file kept, nothing deleted.
 * Status: 0; 14 when a save was discarded or a file left open could not be
 * kept (the session has ended all the same); 99 outside a session (then
 * nothing happens). */
KTWI_API void FSTOP(int* status);

/* Allocates *size bytes into *block. Status: 0; 15 when no block could be
 * allocated (also for a negative size), *block null; 99 outside a session,
 * *block null. Release the block with FMFREE. */
KTWI_API void FMALLO(int* size, char** block, int* status);

/* Releases a block from FMALLO (null allowed); *size is not used.
 * Status: 0, or 99 outside a session (nothing released). */
KTWI_API void FMFREE(int* size, char** block, int* status);

/* Accepted and ignored. Status: always 0, also outside a session. */
KTWI_API void FABORT(int* status);

/* Graphics output: the library draws nothing. The inputs are not read;
 * status: always 0, also outside a session. */
KTWI_API void GOOPSG(const int* segment, const int* tag, const int* type, const int* count,
                     const double* geometry, const int* lineCount, const int* lineType,
                     int* status);
KTWI_API void GOSGMT(const int* segment, const int* tag, const int* type, const int* count,
                     const double* geometry, const int* lineCount, const int* lineType,
                     int* status);
KTWI_API void GOCLSG(const int* segment, const int* tag, const int* type, const int* count,
                     const double* geometry, const int* lineCount, const int* lineType,
                     int* status);
KTWI_API void GOOPPX(const int* count, const double* pixels, const int* type, const int* index,
                     int* status);
KTWI_API void GOPIXL(const int* count, const double* pixels, const int* type, const int* index,
                     int* status);
KTWI_API void GOCLPX(const int* count, const double* pixels, const int* type, const int* index,
                     int* status);

/* Returns 1. Exported under its plain name: it marks the library. */
extern "C" KTWI_API int ORVELLE_QOR2_INTERNAL_KTWIParasolidKernel(void);

/* ---- Opening files --------------------------------------------------------
 * Every opener sets *stream to -1 on entry and to the stream number only on
 * success. A failure leaves nothing open. */

/* Opens for reading the file named by the first *keyLength bytes of key (not
 * zero-terminated; a zero byte ends it early). Guise 6: the key is looked
 * for in the directory named by the environment variable P_SCHEMA when it is
 * set and not empty. Guise 11: the key's extension is replaced by the mesh
 * extension (".xmm" and "_bin"/"_txt" for an 8-character extension, ".M" and
 * "_B"/"_T" otherwise); a key whose last component has no "." is not
 * rewritten. The name is tried as it stands; then, unless its last
 * component has an extension, with the guise extension and format suffix of
 * the volume's naming scheme appended (guise 5: ".xmt" alone); then with
 * those of the other scheme in place of the first. Where file names are
 * case-sensitive, each name is also tried with the writer's case rule
 * applied; only a regular file is taken. The stream is binary for format 1,
 * text otherwise. With *headerFlag 1 the kernel header is skipped.
 * Status: 0, 1, 2, 4, 10, 13, 99. */
KTWI_API void FFOPRD(const int* guise, const int* format, const char* key, const int* keyLength,
                     const int* headerFlag, int* stream, int* status);

/* Opens for writing the file named by the key, through a staging file that
 * FFCLOS renames over it (guises 3 and 10: the file itself, created or
 * truncated; see "Durable replace" above), and writes the kernel header with
 * the *headerLength bytes of headerText (";"-ended items, each written whole,
 * zero bytes included; null or a negative length count as empty); guise 10
 * gets the XML declaration instead. The header reaches the file before the
 * call returns. Guise 6 as FFOPRD. No extension is added. The last
 * component of the name is turned to lower case on volumes of the long
 * naming scheme, to upper case on those of the short one.
 * Header text is taken only when a reader skips the header written with it
 * exactly: no item (the text up to a ";") may hold a line feed, a carriage
 * return or a Ctrl-Z (0x1A, the end of a text file on Windows), nor begin a
 * piece of a line with the end-of-header mark "**END_OF_HEADER" (a reader
 * takes a line in pieces of 1,056 bytes: at its bytes 0, 1,056, 2,112...).
 * Such text is refused with 12 before anything is created. So is, with 3, a
 * last component longer than the volume takes (the volume query's longest
 * component), which no rename could create.
 * Status: 0; 1; 3 (also: the name is a directory or another file that is not
 * regular, has no last component or a last component too long; no staging
 * file can be created; the file is written in place by another writer, or,
 * guises 3 and 10, another writer's save of it is live ("Other writers"
 * above); a journal or debug report whose staging file cannot be renamed over
 * the target); 10 (also: no memory for the name); 12 (header text refused;
 * the header or the declaration could not be written, or, guises 3 and 10,
 * synced); 99. On any failure no file is left and an existing one is as it
 * was (guises 3 and 10: but when the directory cannot be synced after the
 * rename). KTWI_LastFileError (ktwi.h) tells why a call failed. */
KTWI_API void FFOPWR(const int* guise, const int* format, const char* key, const int* keyLength,
                     const char* headerText, const int* headerLength, int* stream, int* status);

/* Creates (or empties) "rollback.001" in the current directory, for
 * reading and writing in binary, and holds it while open; guise must be 1.
 * *firstSize is not read; *grantedSize receives *secondSize. No header is
 * written. The file is deleted when closed with FFCLOS (removed while still
 * held), and kept by FSTOP. Only a regular file of that name, or none, is
 * taken: a symbolic link (its target is never emptied), a directory, pipe or
 * device is refused at once and left as it is.
 * Status: 0, 10 (also: cannot be created, no file is left; not a regular
 * file; held in place by another opener, in this process or another, whose
 * file is left alone; no memory for the record or the name), 99. */
KTWI_API void FFOPRB(const int* guise, const int* firstSize, const int* secondSize,
                     int* grantedSize, int* stream, int* status);

/* Opens for reading the file of the zero-terminated UTF-16 name (null counts
 * as empty), exactly as given; only a regular file. Works with or without a
 * session. Binary for format 1, text otherwise; headerFlag 1 skips the
 * kernel header.
 * Returns 0; 2 when the file cannot be opened (also when the name is not
 * valid UTF-16, or not a regular file); 4, 13 while skipping the header; 10
 * (also: no memory for the name in the platform's form); 99. */
KTWI_API int UCOPRD(int guise, int format, const unsigned short* name, unsigned char headerFlag,
                    int* stream);

/* Opens the file of the UTF-16 name for writing in binary, with or without a
 * session, as FFOPWR does (through a staging file but for guises 3 and 10),
 * and writes the kernel header with the zero-terminated headerText (null
 * counts as empty); guise 10 gets the XML declaration instead. The header
 * names the file "unicode filename".
 * Returns 0; 10 (also: cannot be created, the name is empty, not valid
 * UTF-16, ends as a staging name does, names a file that is not regular or
 * has a last component longer than the volume takes, or no memory for it;
 * refused as FFOPWR refuses with 3; guises 3 and 10: the staging file cannot
 * be renamed over it); 12 (also: header text refused as FFOPWR refuses it);
 * 99. On any failure no file is left and an existing one is as it was. */
KTWI_API int UCOPWR(int guise, int format, const unsigned short* name, const char* headerText,
                    int* stream);

/* ---- Transfer and closing ------------------------------------------------ */

/* Reads from a file opened for reading, or the rollback file, with the guise
 * it was opened with, into buffer (not null). Binary: up to *maxLength
 * bytes; fewer is success. Text (format 2): one line of at most *maxLength
 * bytes, its line feed included when it fits; zero bytes are data like any
 * other; no terminating zero. *count receives the number of bytes; a
 * *maxLength of 0 reads nothing, and a read of at least 1 byte that reports
 * 0 has read at least 1 byte.
 * A text file is read through a read-ahead of 16 KiB, taken at its first
 * read and released when it is closed.
 * Status: 0; 4 end of file; 13 read error (also: the rollback stream could
 * not be positioned after a write); 99 (also: no memory for the read-ahead;
 * count 0 on failure). */
KTWI_API void FFREAD(const int* guise, const int* stream, const int* maxLength, char* buffer,
                     int* count, int* status);

/* Writes the *length bytes of data (null only for 0) to a file opened for
 * writing, or the rollback file, with its guise: all of them, zero bytes
 * included; text files (format 2) have their line ends translated where the
 * platform does. Journal (3) and debug report (10) writes are flushed at
 * once. Once a write to a stream has failed, every later write to it reports
 * 12 and writes nothing, and FFCLOS keeping it reports 14. A write that
 * would take the rollback file past position INT_MAX is refused with 12 and
 * writes nothing (the stream stays usable). Status: 0, 12, 99. */
KTWI_API void FFWRIT(const int* guise, const int* stream, const int* length, const char* data,
                     int* status);

/* Positions a guise-1 stream *position bytes from the start of the file.
 * Status: 0, 99 (also when the stream cannot be positioned). */
KTWI_API void FFSEEK(const int* guise, const int* stream, const int* position, int* status);

/* Asks the position of a guise-1 stream in bytes from the start of the
 * file. Status: 0; 99 (also when the position cannot be told or does not
 * fit in an int; *position is then -1). */
KTWI_API void FFTELL(const int* guise, const int* stream, int* position, int* status);

/* Closes a stream and frees its number. *guise is not read. The file goes
 * afterwards: always the rollback file; a file opened for writing when
 * *action is 2; never a file opened for reading. A file opened for writing
 * that goes leaves its target as it was (the staging file is removed; a
 * journal or debug report is removed itself, while its name still stands for
 * it: "Deletion" above), also when the close failed. A file opened for
 * writing that stays is synced to the device and renamed over its target
 * while still held, and the directory synced ("Once reported, saved" above);
 * on any failure before the rename the target is as it was, the staging file
 * is removed, and the status is 14. A journal or debug report that stays is
 * synced to the device. When the close fails the stream is gone all the
 * same. Status: 0; 14 (unknown stream; close, flush, sync or rename failed;
 * the directory could not be synced after the rename; the file cannot be
 * deleted; a file kept after a failed write); 99.
 */
KTWI_API void FFCLOS(const int* guise, const int* stream, const int* action, int* status);

/* ---- Rollback deltas ------------------------------------------------------
 * Numbered byte streams kept in memory. A delta is created open for writing,
 * written, closed; then opened for reading, read and closed any number of
 * times; and finally deleted. Keys run from 1; a deleted delta's key is
 * given again. FSTART sets the store up; the FSTOP that ends the session
 * tears it down.
 *
 * A delta's bytes are kept in memory and never moved once written, in runs
 * of 1, 1, 2, 4, ... KiB (each as large as all before it, or as the rest of
 * a large write, up to 256 KiB), so a transfer within a run is one copy. A
 * delta of b bytes takes at most 9/8 of (b + max(1 KiB, min(b, 256 KiB)))
 * from the heap. Deleting a delta releases its runs or keeps them (up to
 * 256 KiB in all) for later deltas; the tear-down releases everything. */

/* action 1 sets the store up, 2 tears it down (discarding every delta).
 * Returns 1 when it did so; 0 for another action, a store already in that
 * state, or no memory for the table. */
KTWI_API int FRU__delta_init(int action);

/* Creates a delta open for writing and stores its key in *key (0 on
 * failure; untouched when the store is not set up). Returns 0, 901 (also
 * for a null key). */
KTWI_API int FRU_delta_open_for_write(int mark, unsigned int* key);

/* Appends count bytes (bytes may be null only for 0) to a delta open for
 * writing. Returns 0, 565, 901 (the bytes copied before it stay). */
KTWI_API int FRU_delta_write(unsigned int key, unsigned int count, const char* bytes);

/* Closes an open delta. Returns 0, 565. */
KTWI_API int FRU_delta_close(unsigned int key);

/* Opens a closed delta for reading from its first byte. Returns 0, 565. */
KTWI_API int FRU_delta_open_for_read(unsigned int key);

/* Reads the next count bytes of a delta open for reading into buffer; a null
 * buffer passes them over. Returns 0, 565, or 1082 when fewer bytes remain
 * (those are copied and the delta stays at its end). */
KTWI_API int FRU_delta_read(unsigned int key, unsigned int count, char* buffer);

/* Deletes a closed delta, freeing its key. Returns 0, 565. */
KTWI_API int FRU_delta_delete(unsigned int key);

#endif /* KTWI_EXPORTS_PS_SERVICE_H */
