# Compiles SOURCE with -fsyntax-only from the source root ROOT. Without EXPECT_ERROR the compile
# must succeed; with it, it must fail with an error on EXPECT_ERROR's declaration, against the
# header's. HEADER_ONLY: SOURCE is a header of include/, which may include only include/,
# core/foundation/ and standard headers.
set(options -std=c++20 -fsyntax-only -Wall -Wextra -Werror -I${ROOT})
if(DEFINE)
  list(APPEND options -D${DEFINE})
endif()
if(HEADER_ONLY)
  file(STRINGS ${SOURCE} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${includes})
    if(NOT line MATCHES "\"(include|core/foundation)/[^\"/]+\"")
      message(FATAL_ERROR "${SOURCE} reaches outside the boundary and the foundation: ${line}")
    endif()
  endforeach()
endif()
if(HEADER_ONLY)
  set(input -x c++ -include ${SOURCE} /dev/null)  # the header included by an empty file
else()
  set(input ${SOURCE})
endif()
execute_process(COMMAND ${COMPILER} ${options} ${input}
  RESULT_VARIABLE result ERROR_VARIABLE errors OUTPUT_VARIABLE output)
if(EXPECT_ERROR)
  if(result EQUAL 0)
    message(FATAL_ERROR "${SOURCE} with ${DEFINE} compiled; the stray ${EXPECT_ERROR} went unnoticed")
  endif()
  # The error is the stray declaration's, against the header's: an error naming the entry point, or
  # quoting the line that declares it (GCC names it in the message, clang in the quoted source line),
  # and a note placing the earlier declaration in include/, naming or quoting it the same way.
  set(names "[^\n]*(${EXPECT_ERROR}|\n[^\n]*[ *]${EXPECT_ERROR}\\()")
  if(NOT errors MATCHES "error: ${names}")
    message(FATAL_ERROR "${SOURCE} with ${DEFINE} failed, but not on ${EXPECT_ERROR}:\n${errors}")
  endif()
  if(NOT errors MATCHES "/include/[^/:\n]+\\.h:[0-9]+:[0-9]+: note: previous declaration${names}")
    message(FATAL_ERROR "${SOURCE} with ${DEFINE} failed on ${EXPECT_ERROR}, but not against its header's declaration:\n${errors}")
  endif()
elseif(NOT result EQUAL 0)
  message(FATAL_ERROR "${SOURCE} does not compile:\n${errors}${output}")
endif()
