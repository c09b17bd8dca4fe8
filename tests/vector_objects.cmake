# The files built with vector flags (*_neon.cpp, with -mfpu=neon on ARM; *_avx2.cpp, with -mavx2 -mfma on
# x86-64) must define no function of vague linkage (nm's weak "W"): an inline function or a template
# instantiation with external linkage is emitted in every file that uses it, the linker keeps one copy, and
# the copy it keeps may be the vector-compiled one, which the whole program then runs, also on a processor
# without the vector unit. Weak data ("V", "u") is the same whatever the instruction set. Unoptimised builds
# show most: there nothing is inlined away. Run as a test: cmake -DNM=... -DOBJECTS=a.o;b.o -P vector_objects.cmake
set(found "")
foreach(object ${OBJECTS})
  if(NOT object MATCHES "_(neon|avx2)\\.cpp\\.o$")
    continue()
  endif()
  execute_process(COMMAND ${NM} --defined-only -C ${object} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${object}")
  endif()
  string(REPLACE "\n" ";" lines "${symbols}")
  foreach(line ${lines})
    if(line MATCHES "^[0-9a-f]* W ")
      string(APPEND found "\n  ${object}: ${line}")
    endif()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "shared inline definitions in vector-compiled files:${found}")
endif()
message(STATUS "vector-compiled files define no shared inline functions")
