// Debian 12's libboinc-app-dev ships BOINC's server headers without wslinfo.h, which boinc_db_types.h
// includes for the WSL fields of its HOST record. The create_work stand-in uses no HOST, so an empty record
// lets the headers compile; every structure it passes to the library (WORKUNIT, SCHED_CONFIG, INFILE_DESC) is
// laid out as the library was built.
#pragma once
struct WSLS {};
