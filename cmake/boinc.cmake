# Debian's BOINC API library and its utility library as one target, boinc::api, for the programs that talk
# to a BOINC client. Linked shared: Debian 12's libboinc_api.a is empty. For ARM both come from the armhf
# sysroot that scripts/install-deps unpacks.
find_path(QV_BOINC_INCLUDE boinc/boinc_api.h REQUIRED)
find_library(QV_BOINC_API boinc_api REQUIRED)
find_library(QV_BOINC boinc REQUIRED)
add_library(boinc_api_libs INTERFACE)
target_include_directories(boinc_api_libs SYSTEM INTERFACE ${QV_BOINC_INCLUDE})
target_link_libraries(boinc_api_libs INTERFACE ${QV_BOINC_API} ${QV_BOINC} pthread)
add_library(boinc::api ALIAS boinc_api_libs)
