#pragma once

// Where TZ gives the local zone as the path of a file of the zone database,
// names it instead ("Europe/Berlin"), for this process and the programs it
// starts: Qt knows a zone's coming changes only by its name, and without them
// a hidden program sleeps through the night the clocks change. Called first
// thing, before any thread runs.
void NameTheLocalZone();
