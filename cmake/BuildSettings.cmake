# Settings fixed at build time and shared by several programs, each kept in one place:
#  - the web addresses and maker texts (generated/build_info.h): zevrank's buttons and the
#    game's notice and service screens;
#  - the ranking password key (generated/password_key.h): zevrank and zevdata encode with it,
#    the web ranking decodes with the same values. A site that changes the key must build the
#    programs with the same values (see docs/ranking-password.md).
# Override any of them on the cmake command line, e.g. -DZEV_RANKING_SITE=https://example.org

set(ZEV_RANKING_SITE "http://127.0.0.1:8640" CACHE STRING
    "Ranking site: the entry form and the ranking table are pages below it")
set(ZEV_HOME_PAGE "http://127.0.0.1:8640/" CACHE STRING
    "Maker's home page, opened and shown by zevrank's third button")
set(ZEV_MAKER_ADDRESS "http://localhost:8640/" CACHE STRING
    "Maker's web address in the game's screen footers (at most 26 characters)")
set(ZEV_VERSION_LINE "ZEV VER.E16 2003.08.17" CACHE STRING
    "Version line of the game's screen footers (at most 26 characters)")
set(ZEV_MAKER_LINE_1 "ZEV FOR LINUX VERSION 1.0" CACHE STRING
    "First maker line of the game's screen footers (at most 26 characters)")
set(ZEV_MAKER_LINE_2 "REBUILT BY THE ZEV TEAM" CACHE STRING
    "Second maker line of the game's screen footers (at most 26 characters)")

set(ZEV_PASSWORD_ALPHABET "K7RXD3WHMPZ59BTFAC2JV6LYE4GSU1N8" CACHE STRING
    "Ranking password key: the 32 symbols, digits 1-9 and capitals without I, O and Q")
set(ZEV_PASSWORD_CHECK_START "0x6B" CACHE STRING
    "Ranking password key: start value of the payload check (0 to 0xFFFFFFFF)")
set(ZEV_PASSWORD_CHECK_BIT "3" CACHE STRING
    "Ranking password key: lowest of the seven check bits that become p4 (0 to 25)")
set(ZEV_PASSWORD_REGISTER_START "3C9A51E70D84F26B19C5" CACHE STRING
    "Ranking password key: 80-bit register start value, 20 hex digits, r9 first and r0 last")
set(ZEV_PASSWORD_MIXING_STRING "ZeV#2003!Rk" CACHE STRING
    "Ranking password key: the 11-character ASCII mixing string")
set(ZEV_PASSWORD_FEEDBACK_MASK "8E1B40D7293A65C0F48A" CACHE STRING
    "Ranking password key: 80-bit feedback mask, 20 hex digits, r9 first; lowest bit clear")

# --- checks: a bad key would give passwords the web ranking cannot read ----------------------

foreach(text ZEV_RANKING_SITE ZEV_HOME_PAGE ZEV_MAKER_ADDRESS ZEV_VERSION_LINE ZEV_MAKER_LINE_1
        ZEV_MAKER_LINE_2)
  if(NOT "${${text}}" MATCHES "^[ -~]*$")
    message(FATAL_ERROR "${text} must be printable ASCII")
  endif()
endforeach()
foreach(address ZEV_RANKING_SITE ZEV_HOME_PAGE)
  if(NOT "${${address}}" MATCHES "^https?://[^ ]+$")
    message(FATAL_ERROR "${address} must be an http:// or https:// address")
  endif()
endforeach()
foreach(line ZEV_MAKER_ADDRESS ZEV_VERSION_LINE ZEV_MAKER_LINE_1 ZEV_MAKER_LINE_2)
  string(LENGTH "${${line}}" n)
  if(n GREATER 26)
    message(FATAL_ERROR "${line} is ${n} characters long; the game's footer shows 26")
  endif()
endforeach()

string(LENGTH "${ZEV_PASSWORD_ALPHABET}" n)
if(NOT n EQUAL 32 OR NOT ZEV_PASSWORD_ALPHABET MATCHES "^[1-9A-HJ-NPR-Z]+$")
  message(FATAL_ERROR "ZEV_PASSWORD_ALPHABET needs 32 symbols from 1-9 and A-Z without I, O, Q")
endif()
foreach(symbol 1 2 3 4 5 6 7 8 9 A B C D E F G H J K L M N P R S T U V W X Y Z)
  string(FIND "${ZEV_PASSWORD_ALPHABET}" "${symbol}" first)
  string(FIND "${ZEV_PASSWORD_ALPHABET}" "${symbol}" last REVERSE)
  if(first EQUAL -1 OR NOT first EQUAL last)
    message(FATAL_ERROR "ZEV_PASSWORD_ALPHABET must hold '${symbol}' exactly once")
  endif()
endforeach()

if(NOT ZEV_PASSWORD_CHECK_START MATCHES "^(0[xX][0-9A-Fa-f]+|[0-9]+)$")
  message(FATAL_ERROR "ZEV_PASSWORD_CHECK_START must be a number")
endif()
math(EXPR zevCheckStartValue "${ZEV_PASSWORD_CHECK_START}")
if(zevCheckStartValue LESS 0 OR zevCheckStartValue GREATER 4294967295)
  message(FATAL_ERROR "ZEV_PASSWORD_CHECK_START must fit 32 bits")
endif()
math(EXPR zevCheckStart "${zevCheckStartValue}" OUTPUT_FORMAT HEXADECIMAL)
if(NOT ZEV_PASSWORD_CHECK_BIT MATCHES "^[0-9]+$" OR ZEV_PASSWORD_CHECK_BIT GREATER 25)
  message(FATAL_ERROR "ZEV_PASSWORD_CHECK_BIT must be 0 to 25")
endif()

string(LENGTH "${ZEV_PASSWORD_MIXING_STRING}" n)
if(NOT n EQUAL 11 OR NOT ZEV_PASSWORD_MIXING_STRING MATCHES "^[!-~]+$")
  message(FATAL_ERROR "ZEV_PASSWORD_MIXING_STRING must be 11 printable ASCII characters")
endif()

# "AABB..." (r9 first) -> "0x.., 0x.., ..." with r0 first, as the code indexes the register.
function(zev_register_bytes variable out)
  set(hex "${${variable}}")
  if(NOT hex MATCHES "^[0-9A-Fa-f]+$")
    message(FATAL_ERROR "${variable} must be 20 hex digits")
  endif()
  string(LENGTH "${hex}" n)
  if(NOT n EQUAL 20)
    message(FATAL_ERROR "${variable} must be 20 hex digits (80 bits)")
  endif()
  set(bytes "")
  foreach(i RANGE 18 0 -2)
    string(SUBSTRING "${hex}" ${i} 2 byte)
    list(APPEND bytes "0x${byte}")
  endforeach()
  list(JOIN bytes ", " joined)
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()
zev_register_bytes(ZEV_PASSWORD_REGISTER_START zevRegisterStart)
zev_register_bytes(ZEV_PASSWORD_FEEDBACK_MASK zevFeedbackMask)
string(SUBSTRING "${ZEV_PASSWORD_FEEDBACK_MASK}" 19 1 lowestDigit)
if(NOT lowestDigit MATCHES "^[02468aAcCeE]$")
  # The lowest mask bit must stay clear, or a password could no longer be decoded.
  message(FATAL_ERROR "ZEV_PASSWORD_FEEDBACK_MASK must have its lowest bit clear")
endif()

# The mixing string goes in as numbers so that no character needs escaping.
set(zevMixingBytes "")
string(LENGTH "${ZEV_PASSWORD_MIXING_STRING}" n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last})
  string(SUBSTRING "${ZEV_PASSWORD_MIXING_STRING}" ${i} 1 c)
  string(HEX "${c}" code)
  list(APPEND zevMixingBytes "0x${code}")
endforeach()
list(JOIN zevMixingBytes ", " zevMixingBytes)

# The texts become C string literals.
foreach(text ZEV_RANKING_SITE ZEV_HOME_PAGE ZEV_MAKER_ADDRESS ZEV_VERSION_LINE ZEV_MAKER_LINE_1
        ZEV_MAKER_LINE_2)
  string(REPLACE "\\" "\\\\" escaped "${${text}}")
  string(REPLACE "\"" "\\\"" escaped "${escaped}")
  set(${text}_LITERAL "\"${escaped}\"")
endforeach()

# The installed data folder as the programs find it: share/zev as a path from their own folder,
# so that an install tree moved elsewhere keeps working.
include(GNUInstallDirs)
if(IS_ABSOLUTE "${CMAKE_INSTALL_DATADIR}")
  set(ZEV_DATA_FROM_PROGRAM "${CMAKE_INSTALL_DATADIR}/zev")
else()
  file(RELATIVE_PATH ZEV_DATA_FROM_PROGRAM "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_DATADIR}/zev")
endif()

configure_file(${PROJECT_SOURCE_DIR}/src/common/build_info.h.in
               ${PROJECT_BINARY_DIR}/generated/build_info.h @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/src/game/password_key.h.in
               ${PROJECT_BINARY_DIR}/generated/password_key.h @ONLY)

# Install rules need every program target, so they run once the whole tree has been read.
if(NOT EMSCRIPTEN)
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR}
                 CALL include ${PROJECT_SOURCE_DIR}/packaging/install.cmake)
endif()
