#!/bin/sh
# SPDX-License-Identifier: MIT
# The peer of `kt517 --once`: the shell one-liner a user might write instead for a page with a
# Fahrenheit reading, run in the folder that holds index.htm. Line 20, characters 13 to 18, in
# Celsius with one decimal, into a new file beside the document that then takes its place.
t=$(mktemp .kt517-peer.XXXXXX) && sed -n '20{p;q}' index.htm | cut -c13-18 | awk '{ printf "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<eeml xmlns=\"http://www.eeml.org/xsd/005\">\r\n  <environment>\r\n    <data id=\"0\">\r\n      <value>%.1f</value>\r\n    </data>\r\n  </environment>\r\n</eeml>\r\n", ($1 - 32) * 5 / 9 }' >"$t" && mv "$t" kt517.xml
