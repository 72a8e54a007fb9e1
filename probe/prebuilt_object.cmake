# Compiles the probe's object for a learner's file as explain compiles it, and writes beside it
# what it was built from, which explain compares with what it would build from before it links
# the object: the compiler (its real path, size and time), the compiler's own options, the name
# and size of each of the probe's files, and the compiler's predefined macros with the standard
# library's, for these options. Run by the build (cmake -P) with COMPILER, WORDS (the compiler's
# own options), OPTIONS, FOLDER (the probe's source, as explain finds it), SOURCES, HEADERS,
# OBJECT and KEY.
foreach(name COMPILER OPTIONS FOLDER SOURCES HEADERS OBJECT KEY)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "prebuilt_object.cmake: ${name} is not given")
  endif()
endforeach()

set(paths)
foreach(file IN LISTS SOURCES)
  list(APPEND paths ${FOLDER}/${file})
endforeach()
execute_process(
  COMMAND ${COMPILER} ${WORDS} ${OPTIONS} -r -nostdlib ${paths} -o ${OBJECT}.new
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the probe's object could not be compiled")
endif()
execute_process(
  COMMAND ${COMPILER} ${WORDS} ${OPTIONS} -dM -E -x c++ -include new /dev/null
  OUTPUT_VARIABLE macros RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the compiler's predefined macros could not be read")
endif()

file(REAL_PATH ${COMPILER} real)
file(SIZE ${real} size)
file(TIMESTAMP ${real} time "%s" UTC)
set(key "compiler ${real}\n${size} ${time}\n")
foreach(word IN LISTS WORDS)
  string(APPEND key "word ${word}\n")
endforeach()
foreach(file IN LISTS SOURCES HEADERS)
  file(SIZE ${FOLDER}/${file} size)
  string(APPEND key "file ${file} ${size}\n")
endforeach()
string(APPEND key "macros\n${macros}")
file(WRITE ${KEY}.new "${key}")
file(RENAME ${OBJECT}.new ${OBJECT})
file(RENAME ${KEY}.new ${KEY})
