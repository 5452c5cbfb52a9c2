# Where the app sends its users: the builder's to give, and none is made up here. What would use
# an address a build lacks is not offered: no update checks, no "Send report", no feedback link,
# no link to the maker's site.
set(VELMO_UPDATE_FEED_URL "" CACHE STRING "HTTPS address of the update feed")
set(VELMO_SUPPORT_EMAIL "" CACHE STRING "Address crash reports are mailed to (empty: reports are not mailed)")
set(VELMO_FEEDBACK_URL "" CACHE STRING "HTTPS address of the feedback board the settings link to (empty: no feedback link)")
set(VELMO_MAKER_URL "" CACHE STRING "HTTPS address of the maker's web site (empty: no maker link)")
set(VELMO_MAKER_SITE_NAME "" CACHE STRING "The maker's web site as the settings name it (given with VELMO_MAKER_URL)")
