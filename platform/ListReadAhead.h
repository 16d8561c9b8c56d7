#pragma once

#include "AlarmFile.h"
#include "AlarmIndex.h"

#include <QByteArray>
#include <QString>

#include <future>
#include <optional>

// time.dat read, decoded and indexed on a thread of its own while the window
// is being made: for a long list that is most of what start-up waits for.
// What it found is worth nothing by itself; the load, done as always, uses it
// only when it reads the very same bytes.
class ListReadAhead
{
public:
    struct Found
    {
        AheadRead read;
        // The index of read's lines, row by row.
        AlarmIndex index;
    };

    ListReadAhead(QString path, QByteArray ansiCodec);
    ListReadAhead(const ListReadAhead&) = delete;
    ListReadAhead& operator=(const ListReadAhead&) = delete;

    // Until the read is done.
    void Wait() const;
    // Waits for the read; what it found the first time, none after. None also
    // when the file could not be read or was not there, or no thread could
    // be started.
    std::optional<Found> Take();

private:
    // From std::async, so destroying it waits for the thread: a program that
    // leaves early does not pull the read out from under it.
    std::future<std::optional<Found>> found_;
};
