#pragma once

// Registers the design resource (fonts, icons, the app icon); safe to call more than once.
void velmoInitDesignResources();
